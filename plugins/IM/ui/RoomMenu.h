#pragma once

class QMenu;
class TJabberSession;

// The main window's tools menu entries of the room windows: create, find
// and join a room, and a new conference bookmark.
void AddRoomMenuItems(QMenu* tools);

// At login: reads the conference bookmarks kept in the server's private
// storage into the roster and joins, without showing them, the rooms
// whose bookmark says so.
void FetchRoomBookmarks(TJabberSession& session);
