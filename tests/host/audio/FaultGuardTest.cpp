// The fault guard on real processor faults, its descriptions, the clipboard through the window
// layer, and the engine worker refusing blocks after a fault. Faults are raised on purpose: this
// binary runs with the sanitizers' own fault handling off.
#include "host/audio/AudioBlockEngine.h"
#include "host/audio/HostAppLink.h"
#include "host/audio/WorkThread.h"
#include "host/audio/guard/SEHandler.h"
#include "host/audio/threads/AudioThreadRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Raises real processor faults under CSEHandler and checks the CSEHException that comes out: its
// code, record, registers and text. faultOf runs one faulting function under its own guard and
// hands back what was caught. FakeAppLink takes the place of the window layer, through which
// clipboard texts and fault posts travel, and TestEngine gives CWorkThread blocks that can be held
// or made to fault. The host link, the saved exception and the translation switch are shared by
// the whole process, so tests set them up and put back the link and the switch.
#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

// The pointer itself is volatile as well as its target, so the compiler has to load it at run time
// and cannot use the known null to drop or replace the store.
volatile int* volatile nullTarget = nullptr;
// Read at run time, so the division is neither folded nor rejected while compiling.
volatile int zeroDivisor = 0;
volatile int sink = 0;

// Without inlining and instrumentation the plain store runs as written, and the processor raises
// the fault instead of a sanitizer check reporting it first.
NO_SANITIZE void writeThroughNull()
{
    *nullTarget = 1;
}

// Small addresses lie in the unmapped start of the address space, so the read faults and the
// record should carry exactly the number passed in.
NO_SANITIZE int readFrom(uintptr_t address)
{
    return *reinterpret_cast<volatile int*>(address);
}

NO_SANITIZE void divideByZero()
{
    sink = 10 / zeroDivisor;
}

[[noreturn]] NO_SANITIZE void illegalInstruction()
{
    // On x86 this becomes an undefined instruction, which reaches the process as SIGILL.
    __builtin_trap();
}

// Volatile, so the compiler can assume nothing about the depth. At 512 bytes or more a level, 1 <<
// 30 levels would need at least 512 GiB, so the stack runs out long before the limit stops the
// recursion.
volatile int recursionLimit = 1 << 30;

NO_SANITIZE int recurseForever(int depth)
{
    // The volatile array makes each level really use stack, and adding frame[0] after the inner
    // call keeps the recursion from becoming a loop.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < recursionLimit ? recurseForever(depth + 1) + frame[0] : 0;
}

// Faults outside every guard; the process dies without leaving a core file.
void faultWithoutCoreFile()
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    writeThroughNull();
}

// Takes a plain function pointer, so only lambdas without captures fit. A call that returns
// normally is recorded as a failure, and the empty exception lets the caller's checks carry on.
CSEHException faultOf(void (*call)())
{
    CSEHandler guard;
    try {
        guard.Call(call);
    } catch (const CSEHException& fault) {
        return fault;
    }
    ADD_FAILURE() << "no fault";
    return {};
}

TEST(FaultGuard, ProcessorFaultsBecomeExceptionsWithTheirCodes)
{
    const CSEHException write = faultOf(&writeThroughNull);
    EXPECT_EQ(write.code, kFaultAccessViolation);
    // For an access violation the first value is 1 for a write and 0 for a read, and the second is
    // the address touched, here null.
    EXPECT_EQ(write.record.information[0], 1u);
    EXPECT_EQ(write.record.information[1], 0u);
    EXPECT_EQ(write.record.nested, nullptr);
    EXPECT_NE(write.context.rip, 0u);
    // The saved instruction pointer is that of the faulting instruction itself, so it must agree
    // with the address in the record.
    EXPECT_EQ(write.context.rip, write.record.address);
    EXPECT_NE(write.context.rsp, 0u);
    EXPECT_TRUE(write.stackText.empty());
    const std::string writeText =
        CSEHException::FormatDescription("Exception", write.record, write.context, true);
    EXPECT_NE(writeText.find("writing to 0000000000000000\n"), std::string::npos) << writeText;
    EXPECT_NE(writeText.find("\nRAX="), std::string::npos) << writeText;

    // The address 24 is neither null nor the 1 or 0 of the access kind, so a mix-up of the two
    // values would show.
    const CSEHException read = faultOf([] { readFrom(24); });
    EXPECT_EQ(read.code, kFaultAccessViolation);
    EXPECT_EQ(read.record.information[0], 0u);
    EXPECT_EQ(read.record.information[1], 24u);

    EXPECT_EQ(faultOf([] { divideByZero(); }).code, kFaultIntegerDivideByZero);
    EXPECT_EQ(faultOf(&illegalInstruction).code, kFaultIllegalInstruction);

    // The thread goes on normally, and a guard answers the call's result.
    CSEHandler guard;
    EXPECT_EQ(guard.Call([] { return 42; }), 42);
}

// A stack overflow faults with no stack left to run a handler on: the guarded thread's alternate
// signal stack takes the report.
TEST(FaultGuard, StackOverflowOnAGuardedThread)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A small stack keeps the recursion short: 256 KiB holds fewer than 512 frames of 512 bytes.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    uint32_t code = 0;
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* result) -> void* {
                      *static_cast<uint32_t*>(result) = faultOf([] { recurseForever(0); }).code;
                      return nullptr;
                  },
                  &code),
              0);
    // The join makes the thread's write to code visible here, and code must stay in scope until
    // then.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(code, kFaultAccessViolation);
}

TEST(FaultGuard, NestedGuardsAndAFaultWhileReportingOne)
{
    CSEHandler outer;
    int innerCaught = 0;
    try {
        outer.Call([&] {
            CSEHandler inner;
            try {
                inner.Call(&writeThroughNull);
            } catch (const CSEHException& fault) {
                ++innerCaught;
                // Reporting the first fault faults again: the outer guard takes it.
                readFrom(static_cast<uintptr_t>(fault.record.information[1]) + 8);
            }
        });
        ADD_FAILURE() << "the outer guard did not see the second fault";
    } catch (const CSEHException& fault) {
        // The first fault's address 0 plus 8 gives 8, which proves that the outer guard holds the
        // second fault and not the first.
        EXPECT_EQ(fault.record.information[1], 8u);
    }
    // The count goes up before the second fault, so 1 means the inner guard's handler ran once and
    // did not take the fault raised inside it.
    EXPECT_EQ(innerCaught, 1);

    // Ordinary exceptions pass through a guard unchanged and leave it disarmed.
    EXPECT_THROW(outer.Call([] { throw std::runtime_error("plain"); }), std::runtime_error);
    // A fresh guard must still work after the plain exception has left the outer one.
    EXPECT_EQ(faultOf(&writeThroughNull).code, kFaultAccessViolation);
}

TEST(FaultGuardDeathTest, AFaultOutsideEveryGuardGoesToThePreviousHandler)
{
    // The threadsafe style runs the test binary again for the child instead of going on from a
    // bare fork, so the child does not inherit a process whose other threads are gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The constructor puts the signal handlers in place, but no Call is active, so the fault has
    // no guard to return to and SIGSEGV must end the child.
    CSEHandler installs;
    EXPECT_EXIT(faultWithoutCoreFile(), testing::KilledBySignal(SIGSEGV), "");
}

TEST(FaultGuard, TranslationOffInstallsNothing)
{
    // The switch is static and is turned on again below; left off, later tests in this process
    // would raise faults with no guard to catch them.
    CSEHandler::SetTranslationEnabled(false);
    CSEHandler guard;
    EXPECT_FALSE(guard.Installed());
    EXPECT_EQ(guard.Call([] { return 7; }), 7);
    CSEHandler::SetTranslationEnabled(true);
    EXPECT_TRUE(CSEHandler().Installed());
}

TEST(FaultDescription, TextsForTheListedCases)
{
    SFaultRecord record;
    SRegisterRecord context;
    // A record still at its defaults describes no fault and gives an empty text, even in the full
    // form.
    EXPECT_STREQ(CSEHException::FormatDescription("Exception", record, context, true), "");

    record.code = kFaultAccessViolation;
    record.address = 0x7FF612345678;
    record.information[0] = 1;
    record.information[1] = 0x10;
    // The last argument chooses the form: false stops after the code and address.
    EXPECT_STREQ(CSEHException::FormatDescription("Exception", record, context, false),
                 "Exception 0xC0000005 at 00007FF612345678");
    // The context has no flags set yet, so the full form adds the access and a line end but no
    // registers.
    EXPECT_STREQ(CSEHException::FormatDescription("Exception", record, context, true),
                 "Exception 0xC0000005 at 00007FF612345678 writing to 0000000000000010\n");
    record.information[0] = 0;
    EXPECT_STREQ(CSEHException::FormatDescription("Unhandled exception", record, context, true),
                 "Unhandled exception 0xC0000005 at 00007FF612345678 reading from 0000000000000010\n");

    // The information values from the access violation are still in the record, yet the text for a
    // division must leave them out.
    record.code = kFaultIntegerDivideByZero;
    // With these register groups flagged, the full form appends the register block. Registers that
    // were not assigned print as zeros.
    context.contextFlags = kContextControl | kContextSegments | kContextInteger;
    context.cs = 0x33;
    context.ss = 0x2B;
    context.rip = 0x7FF612345678;
    context.rsp = 0xABC0;
    context.rbp = 0xABD0;
    context.eflags = 0x10246;
    context.mxcsr = 0x1FA0;
    context.fs = 0x53;
    context.rax = 0xFFFFFFFFFFFFFFFF;
    context.r15 = 0x15;
    EXPECT_STREQ(CSEHException::FormatDescription("Exception", record, context, true),
                 "Exception 0xC0000094 at 00007FF612345678\n"
                 "\nCS:RIP=33:00007FF612345678 SS:RSP=2B:000000000000ABC0 RBP=000000000000ABD0"
                 "\nFlags=0000000000010246 MXCSR=0000000000001FA0"
                 "\nDS =0000000000000000 ES =0000000000000000 FS =0000000000000053 GS =0000000000000000"
                 "\nRAX=FFFFFFFFFFFFFFFF RBX=0000000000000000 RCX=0000000000000000 RDX=0000000000000000"
                 "\nRSI=0000000000000000 RDI=0000000000000000"
                 "\nR8 =0000000000000000 R9 =0000000000000000 R10=0000000000000000 R11=0000000000000000"
                 "\nR12=0000000000000000 R13=0000000000000000 R14=0000000000000000 R15=0000000000000015");

    const CSEHException fault(record, context);
    // what() gives the short form, although the context now has its registers flagged.
    EXPECT_STREQ(fault.what(), "Exception 0xC0000094 at 00007FF612345678");
}

// The window layer as the tests see it: records posts and clipboard texts.
class FakeAppLink : public IHostAppLink
{
public:
    IAudioBlockEngine* Engine() override { return engine; }
    bool PostToMainWindow(const char* name, uint64_t wParam, intptr_t lParam) override
    {
        if (!hasMainWindow)
            return false;
        postedName = name;
        postedCode = wParam;
        // Only the pointer is kept, so a test can check that the very object returned by
        // SavedException() was posted.
        postedException = reinterpret_cast<const CSEHException*>(lParam);
        // Raised after the plain fields are written. A test that waits for this atomic count can
        // then read the name, code and pointer from its own thread without a data race.
        ++posts;
        return true;
    }
    bool SetClipboardText(const char* text) override
    {
        clipboard = text;
        return true;
    }
    bool PostCommand(uint32_t) override { return false; }
    void ShowError(const char*) override {}

    IAudioBlockEngine* engine = nullptr;
    bool hasMainWindow = true;
    std::string postedName;
    uint64_t postedCode = 0;
    const CSEHException* postedException = nullptr;
    std::atomic<int> posts{0};
    std::string clipboard;
};

// Clears the global link when the scope ends. Declare it after the link object: locals are
// destroyed in reverse order, so the global is reset before the object it points to goes away.
class ScopedLink
{
public:
    explicit ScopedLink(IHostAppLink* link) { SetHostAppLink(link); }
    ~ScopedLink() { SetHostAppLink(nullptr); }
};

TEST(Clipboard, TextGoesThroughTheWindowLayerWithItsOwnLineEnds)
{
    EXPECT_FALSE(CopyTextToClipboard("no window layer yet"));
    FakeAppLink link;
    ScopedLink scoped(&link);
    // Null text is refused even with a link in place, whose own SetClipboardText would build a
    // string from it.
    EXPECT_FALSE(CopyTextToClipboard(nullptr));
    EXPECT_TRUE(CopyTextToClipboard("line one\nline two\n"));
    EXPECT_EQ(link.clipboard, "line one\nline two\n");
}

// An engine whose blocks are held until the test lets them go, and that can fault on request.
class TestEngine : public IAudioBlockEngine
{
public:
    // The arguments are stored before running is set, so a test that sees running also sees them.
    // The fault comes last, after blocks is raised, so a faulting block still counts as one.
    void Process(float** inputs, int32_t frames, int32_t channels, int32_t timeStamp) override
    {
        lastFrames = frames;
        lastTimeStamp = timeStamp;
        running = true;
        while (hold)
            std::this_thread::sleep_for(1ms);
        running = false;
        ++blocks;
        if (fault)
            writeThroughNull();
    }

    std::atomic<bool> hold{false};
    std::atomic<bool> running{false};
    std::atomic<bool> fault{false};
    std::atomic<int> blocks{0};
    std::atomic<int32_t> lastFrames{0};
    std::atomic<int32_t> lastTimeStamp{0};
};

// Polls about once a millisecond for up to 2000 rounds, at least two seconds in all, and then asks
// once more for the answer. The condition runs many times, so it must have no side effects.
template <class Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(1ms);
    return condition();
}

TEST(WorkThread, OneBlockInFlightAndBusyRefusals)
{
    TestEngine engine;
    CWorkThread worker(&engine, {5, false});
    float* channels[2] = {};

    EXPECT_TRUE(worker.ProcessDirect(channels, 64, 2, 1));
    // The count is checked without waiting, because a direct block has finished when the call
    // returns.
    EXPECT_EQ(engine.blocks, 1);
    EXPECT_FALSE(worker.IsBusy());

    // Set before the block is handed over, or the worker could finish it before the refusals are
    // tried.
    engine.hold = true;
    ASSERT_TRUE(worker.ProcessAsync(channels, 128, 2, 2));
    // Once running is seen, the worker is inside Process, so the calls below meet a block that is
    // truly in progress.
    ASSERT_TRUE(eventually([&] { return engine.running.load(); }));
    EXPECT_TRUE(worker.IsBusy());
    EXPECT_FALSE(worker.ProcessAsync(channels, 256, 2, 3));
    EXPECT_FALSE(worker.ProcessDirect(channels, 512, 2, 4));
    EXPECT_FALSE(worker.TryClaim());
    engine.hold = false;
    ASSERT_TRUE(eventually([&] { return !worker.IsBusy(); }));
    EXPECT_EQ(engine.blocks, 2);
    // The refused blocks did not overwrite the one in flight.
    EXPECT_EQ(engine.lastFrames, 128);
    EXPECT_EQ(engine.lastTimeStamp, 2);
    // Gives the worker time to run a block it should have refused; the count must stay at 2, one
    // direct and one handed over.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(engine.blocks, 2);

    // The worker entered itself as the application's first audio thread while it ran.
    const SAudioThreadRecord& record = AudioThreadRecord(kWorkerThreadRecord);
    EXPECT_TRUE(record.active);
    EXPECT_NE(record.threadId.load(), 0);
    // Asked from the test's own thread, which is not the one entered in the record.
    EXPECT_FALSE(IsRecordedAudioThread());
    EXPECT_EQ(record.mmcssHandle, nullptr);
    EXPECT_TRUE(worker.Stop());
    // The record must already be inactive when Stop returns.
    EXPECT_FALSE(record.active);
}

TEST(WorkThread, AFaultOnTheWorkerIsReportedAndEveryLaterBlockRefused)
{
    FakeAppLink link;
    ScopedLink scoped(&link);
    TestEngine engine;
    // The worker below is built with a null engine, so its blocks reach this one through the
    // link's Engine().
    link.engine = &engine;
    CWorkThread worker(nullptr, {5, false});  // the application's engine
    float* channels[2] = {};

    engine.fault = true;
    ASSERT_TRUE(worker.ProcessAsync(channels, 64, 2, 0));
    ASSERT_TRUE(eventually([&] { return link.posts == 1; }));
    EXPECT_EQ(link.postedName, "CSEHandler");
    EXPECT_EQ(link.postedCode, kFaultAccessViolation);
    // The message carries the address of the saved copy, which is still there to read after the
    // worker has left its catch.
    EXPECT_EQ(link.postedException, &SavedException());
    EXPECT_EQ(SavedException().code, kFaultAccessViolation);
    EXPECT_EQ(SavedException().record.information[0], 1u);
    const std::string report = CSEHException::FormatDescription("Exception", SavedException().record,
                                                                SavedException().context, true);
    EXPECT_NE(report.find("Exception 0xC0000005 at "), std::string::npos) << report;

    // With the fault switched off, the refusals below can only come from the state the worker
    // kept, not from a second fault.
    engine.fault = false;
    EXPECT_TRUE(worker.IsBusy());
    EXPECT_FALSE(worker.ProcessAsync(channels, 64, 2, 0));
    EXPECT_FALSE(worker.ProcessDirect(channels, 64, 2, 0));
    // The one block is the faulting one, counted just before its write through null.
    EXPECT_EQ(engine.blocks, 1);
    EXPECT_TRUE(worker.Stop());
}

TEST(WorkThread, AFaultInADirectBlockWithoutAMainWindowIsSavedOnly)
{
    FakeAppLink link;
    link.hasMainWindow = false;
    ScopedLink scoped(&link);
    TestEngine engine;
    CWorkThread worker(&engine, {5, false});
    float* channels[1] = {};
    engine.fault = true;
    // Emptied first, so the code checked below cannot be left over from an earlier test.
    SavedException() = CSEHException();
    EXPECT_FALSE(worker.ProcessDirect(channels, 32, 1, 0));
    EXPECT_EQ(link.posts, 0);
    EXPECT_EQ(SavedException().code, kFaultAccessViolation);
    // A fault in a direct block, on the caller's thread, closes the worker to handed-over blocks
    // too.
    EXPECT_FALSE(worker.ProcessAsync(channels, 32, 1, 0));
}

}  // namespace
