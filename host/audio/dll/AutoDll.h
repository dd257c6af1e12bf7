#pragma once

// The base of every run-time library binding: owns one loaded library and frees it when it goes.
// Subclasses look their functions up by name after loading.
class CAutoDll
{
public:
    CAutoDll() = default;
    // Frees the held library, if any.
    virtual ~CAutoDll();
    CAutoDll(const CAutoDll&) = delete;
    CAutoDll& operator=(const CAutoDll&) = delete;

    // Unloads (through the virtual Unload), then loads the named library with the dynamic loader's
    // flags (0: lazy binding, local symbols); true when a handle was obtained.
    virtual bool Load(const char* name, int flags = 0);
    // Frees the held library; the handle becomes null.
    virtual void Unload();
    // Adopts a loaded library; refused while a handle is held.
    virtual bool Attach(void* handle);
    // Forgets the handle without freeing the library; false when none is held.
    virtual bool Detach();

    void* GetHandle() const { return handle_; }
    int GetFlags() const { return flags_; }
    // The exported symbol, or null (also without a library).
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    int flags_ = 0;
};
