#pragma once

#include <glib.h>

class CBackgroundThread;

// A user-interface thread with its own GLib main context. Its loop dispatches the context's
// events and, while it has an owner, serves the owner's wake event between them (one DoWork per
// wake-up) without ever blocking for more than about a millisecond. The owner's Stop ends the
// loop; ExitInstance then acknowledges the stop.
class CBGUIThreadBase
{
public:
    CBGUIThreadBase();
    virtual ~CBGUIThreadBase();
    CBGUIThreadBase(const CBGUIThreadBase&) = delete;
    CBGUIThreadBase& operator=(const CBGUIThreadBase&) = delete;

    // The thread's main context; sources attached to it run on this thread.
    GMainContext* Context() const { return context_; }
    CBackgroundThread* Owner() const { return owner_; }

protected:
    // Runs once on the thread before the loop; false ends the thread at once.
    virtual bool InitInstance() { return true; }
    // One pass of the loop; false ends it.
    virtual bool PumpMessage();
    virtual int ExitInstance();

private:
    friend class CBackgroundThread;
    void RunMessageLoop();

    GMainContext* context_;
    CBackgroundThread* owner_ = nullptr;
};
