#pragma once

#include <QtGlobal>
#include <utility>

// Base of every node and node list of the XML object model: an intrusive
// reference count that starts at 0. The object destroys itself when its count
// drops back to 0, so a node lives exactly as long as some list or TRef holds it.
class TRefObject {
public:
    TRefObject() = default;
    virtual ~TRefObject() = default;
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    void AddRef() { ++refCount_; }
    void Release()
    {
        if (--refCount_ == 0)
            delete this;
    }
    qint32 RefCount() const { return refCount_; }

private:
    qint32 refCount_ = 0;
};

// A counted reference to a TRefObject.
template <typename T>
class TRef {
public:
    TRef() = default;
    TRef(T* object) : p_(object)  // NOLINT: implicit on purpose, like a pointer
    {
        if (p_)
            p_->AddRef();
    }
    TRef(const TRef& other) : TRef(other.p_) {}
    template <typename U>
    TRef(const TRef<U>& other) : TRef(other.get())
    {
    }
    TRef(TRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~TRef()
    {
        if (p_)
            p_->Release();
    }
    TRef& operator=(TRef other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

template <typename T, typename... Args>
TRef<T> MakeRef(Args&&... args)
{
    return TRef<T>(new T(std::forward<Args>(args)...));
}

// Stores `object` in an empty slot and adds a reference; true when not empty.
template <typename T, typename U>
bool InitRef(TRef<T>& slot, U* object)
{
    slot = TRef<T>(object);
    return object != nullptr;
}

// Replaces the stored reference (releasing the old object); true when it changed.
template <typename T, typename U>
bool AssignRef(TRef<T>& slot, U* object)
{
    if (slot.get() == object)
        return false;
    slot = TRef<T>(object);
    return true;
}

// Releases the stored object and clears the slot.
template <typename T>
void ReleaseRef(TRef<T>& slot)
{
    slot = TRef<T>();
}
