/*
 * Keeps one context pointer per thread, so setting it affects only the calling thread.
 */
#include "source/DSP/RenderContext.h"

namespace {

thread_local const RenderContext* threadContext = nullptr;

}  // namespace

const RenderContext* currentRenderContext()
{
    return threadContext;
}

void setCurrentRenderContext(const RenderContext* context)
{
    threadContext = context;
}
