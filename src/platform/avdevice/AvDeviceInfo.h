#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One capture or playing device as the system lists it: an id that stays
// the same while the device exists (the sound server's name of a sink or
// source, the camera's device path) and the name shown to the user.
struct AvDeviceInfo
{
    QByteArray Id;
    QString Name;
    bool operator==(const AvDeviceInfo&) const = default;
};
using AvDeviceList = QList<AvDeviceInfo>;

// The position of a chosen device in today's list. Lists are reordered
// when devices come and go, so the stored id decides first; without it, or
// when that device is gone, the stored index does; -1 when neither names a
// device (also for the index -1 of "none").
int ResolveDevice(const AvDeviceList& devices, int index, const QByteArray& id);
