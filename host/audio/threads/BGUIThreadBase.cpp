/*
 * Runs a loop over a private GLib context and, with an owner, over that owner's wake event too.
 * RunMessageLoop calls InitInstance, then PumpMessage until it returns false, then ExitInstance,
 * which runs even when InitInstance refused.
 */
#include "host/audio/threads/BGUIThreadBase.h"

#include "host/audio/threads/BackgroundThread.h"

CBGUIThreadBase::CBGUIThreadBase() : context_(g_main_context_new()) {}

CBGUIThreadBase::~CBGUIThreadBase()
{
    g_main_context_unref(context_);
}

bool CBGUIThreadBase::PumpMessage()
{
    if (owner_ != nullptr) {
        if (!owner_->WaitAndWork(1))
            return false;
        // Nothing waiting: back to the loop at once, so the owner is served again within
        // about a millisecond.
        if (!g_main_context_pending(context_))
            return true;
        g_main_context_iteration(context_, FALSE);
        return true;
    }
    // Without an owner there is no wake event to serve, so this may block until a source is ready.
    g_main_context_iteration(context_, TRUE);
    return true;
}

int CBGUIThreadBase::ExitInstance()
{
    if (owner_ != nullptr)
        owner_->Acknowledge();
    return 0;
}

void CBGUIThreadBase::RunMessageLoop()
{
    g_main_context_push_thread_default(context_);
    if (InitInstance()) {
        while (PumpMessage()) {
        }
    }
    ExitInstance();
    g_main_context_pop_thread_default(context_);
}
