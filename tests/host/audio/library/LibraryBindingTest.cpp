// The run-time binding of the MPEG decoding library (shared by its instances, initialised and
// exited once), the system record, and the module check on real and made headers.
#include "host/audio/dll/CheckDll.h"
#include "host/audio/dll/Mpg123.h"
#include "host/audio/dll/SystemInfo.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// The test's own handle on the fake library keeps it loaded, so that its counters outlive the
// bindings under test.
struct FakeLibrary
{
    // Declared first because members are initialised in declaration order and the references below
    // look their symbols up through it. Loading the same path again yields the same object, so the
    // references see the very counters that the bindings change. RTLD_LOCAL keeps the fake
    // mpg123_init out of the global symbol scope.
    void* handle = ::dlopen(FAKE_MPG123, RTLD_NOW | RTLD_LOCAL);
    int& initCalls = *static_cast<int*>(::dlsym(handle, "fake_init_calls"));
    int& exitCalls = *static_cast<int*>(::dlsym(handle, "fake_exit_calls"));
    int& initResult = *static_cast<int*>(::dlsym(handle, "fake_init_result"));

    // The counters are static data of the library and keep their values for as long as it stays
    // loaded, so each test starts by resetting them.
    explicit FakeLibrary(int result)
    {
        initCalls = exitCalls = 0;
        initResult = result;
    }
    // Gives back this handle's reference only. The tests declare the fake before their bindings,
    // so it is destroyed after them.
    ~FakeLibrary() { ::dlclose(handle); }
};

// The default constructor binds the installed library. A count of 1 also shows that no instance is
// left over from another test.
TEST(Mpg123Binding, TheRealLibraryIsBoundByName)
{
    CMpg123 binding;
    ASSERT_TRUE(CMpg123::IsReady());
    EXPECT_EQ(CMpg123::InstanceCount(), 1);
    // A sample of the functions; the names are checked as well, since an enumerator out of step
    // with its name would bind the wrong function.
    for (const auto f : {CMpg123::mpg123_new, CMpg123::mpg123_open, CMpg123::mpg123_read,
                         CMpg123::mpg123_seek, CMpg123::mpg123_scan, CMpg123::mpg123_replace_reader_handle})
        EXPECT_NE(CMpg123::Address(f), nullptr) << CMpg123::Name(f);
    EXPECT_EQ(CMpg123::Name(CMpg123::mpg123_replace_reader_handle), "mpg123_replace_reader_handle");
}

// Three instances share one library. The second goes in the middle each time, while the first and
// the third swap places, so the last survivor is once the creator of the binding and once a
// latecomer.
TEST(Mpg123Binding, ExitsOnceWhateverTheOrderOfDestruction)
{
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst);
        FakeLibrary fake(0);
        auto first = std::make_unique<CMpg123>(FAKE_MPG123);
        auto second = std::make_unique<CMpg123>(FAKE_MPG123);
        auto third = std::make_unique<CMpg123>(FAKE_MPG123);
        EXPECT_EQ(fake.initCalls, 1);
        EXPECT_TRUE(CMpg123::IsReady());
        EXPECT_EQ(second->GetHandle(), first->GetHandle());
        (firstGoesFirst ? first : third).reset();
        second.reset();
        EXPECT_EQ(fake.exitCalls, 0);
        EXPECT_TRUE(CMpg123::IsReady());
        // While one instance lives, the shared entries must stay bound, even when the instance
        // that loaded them is gone.
        EXPECT_NE(CMpg123::Address(CMpg123::mpg123_init), nullptr);
        (firstGoesFirst ? third : first).reset();
        // Still readable after the last binding has gone, because the fake's own handle keeps the
        // library loaded.
        EXPECT_EQ(fake.exitCalls, 1);
        EXPECT_FALSE(CMpg123::IsReady());
        EXPECT_EQ(CMpg123::Address(CMpg123::mpg123_init), nullptr);
        EXPECT_EQ(CMpg123::InstanceCount(), 0);
    }
}

// The result -1 makes initialisation fail although the library loads. The handle is therefore kept
// while IsReady stays false, and a later instance does not call mpg123_init again.
TEST(Mpg123Binding, AFailedInitialisationIsSharedByLaterInstances)
{
    FakeLibrary fake(-1);
    CMpg123 first(FAKE_MPG123);
    EXPECT_FALSE(CMpg123::IsReady());
    EXPECT_NE(first.GetHandle(), nullptr);
    // The second reports success: the first obtained the library.
    CMpg123 second(FAKE_MPG123);
    EXPECT_TRUE(second.GetHandle() != nullptr);
    EXPECT_EQ(fake.initCalls, 1);
}

TEST(Mpg123Binding, AMissingLibraryLeavesEveryEntryEmpty)
{
    CMpg123 binding("libnorva-no-such-library.so.9");
    EXPECT_EQ(binding.GetHandle(), nullptr);
    EXPECT_FALSE(CMpg123::IsReady());
    CMpg123 second;  // the first decided: no library for anyone while it lives
    EXPECT_EQ(second.GetHandle(), nullptr);
}

// An object that holds a library refuses another one and keeps its own. Detach gives the handle up
// without closing it, and reports false when there is nothing left to give up.
TEST(AutoDll, AttachAndDetach)
{
    FakeLibrary fake(0);
    CAutoDll dll;
    ASSERT_TRUE(dll.Load(FAKE_MPG123));
    // Kept because the object no longer knows the handle after Detach. It is closed twice at the
    // end: once for the reference from Load and once for the one that the RTLD_NOLOAD call adds.
    void* held = dll.GetHandle();
    EXPECT_FALSE(dll.Attach(fake.handle));
    EXPECT_EQ(dll.GetHandle(), held);
    EXPECT_TRUE(dll.Detach());
    EXPECT_FALSE(dll.Detach());
    EXPECT_EQ(dll.GetHandle(), nullptr);
    // Still loaded: the detached reference is ours to free.
    EXPECT_NE(::dlopen(FAKE_MPG123, RTLD_NOW | RTLD_NOLOAD), nullptr);
    ::dlclose(held);
    ::dlclose(held);
    EXPECT_FALSE(dll.Attach(nullptr));
}

// Comparing addresses shows that a second call returns the same record, not a fresh copy.
TEST(SystemInfo, FilledOnceFromTheKernel)
{
    const SystemInfo& info = InitSystemInfo();
    EXPECT_NE(info.size, 0u);
    EXPECT_EQ(info.systemName, "Linux");
    EXPECT_EQ(info.machine, "x86_64");
    EXPECT_GT(info.majorVersion, 2);
    EXPECT_EQ(&InitSystemInfo(), &info);
}

// An ELF header of the given class and machine, padded to `size` bytes.
std::string elfHeader(uint8_t elfClass, uint16_t machine, size_t size = 64)
{
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    std::string bytes = "\x7f"
                        "ELF";
    bytes += char(elfClass);
    bytes += char(1);  // little-endian
    bytes += char(1);
    // The machine field starts at offset 18; the rest of the identification and the file type
    // before it stay zero.
    bytes.resize(18, '\0');
    bytes += char(machine & 0xFF);
    bytes += char(machine >> 8);
    // The header is first brought to at least 20 bytes and then cut, so a size of 19 loses the
    // upper byte of the machine field.
    bytes.resize(std::max<size_t>(size, 20), '\0');
    return bytes.substr(0, size);
}

TEST(CheckDll, TellsTheBitnessOfModules)
{
    const auto dir = testsupport::scratchDir("norva_checkdll_");
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // its path is returned.
    auto made = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // A plain open of a pipe for reading waits for a writer. None ever comes here, so this case
    // also shows that the check does not hang.
    const std::string fifo = (dir / "pipe").string();
    ::mkfifo(fifo.c_str(), 0600);
    struct Case
    {
        std::string what;
        std::string path;
        int bitness;
    };
    // Class and machine must agree: class 1 with machine 3 (i386) is 32 bits, and class 2 with
    // machine 62 (x86-64) is 64 bits. A bitness of 0 stands for a file that Open refuses.
    const Case cases[] = {
        {"/bin/true", "/bin/true", 64},
        {"the plug-in bundle", NORVA_BUNDLE, 64},
        {"i386", made("i386.so", elfHeader(1, 3)), 32},
        {"aarch64", made("arm.so", elfHeader(2, 183)), 0},
        {"class 32 with x86-64", made("x32.so", elfHeader(1, 62)), 0},
        {"class 64 with i386", made("mixed.so", elfHeader(2, 3)), 0},
        {"big-endian",
         made("be.so",
              [] {
                  // Byte 5 states the byte order, and 2 is big-endian. The remaining bytes are
                  // those of an accepted header, so this byte alone causes the refusal.
                  auto h = elfHeader(2, 62);
                  h[5] = 2;
                  return h;
              }()),
         0},
        {"short header", made("short.so", elfHeader(2, 62, 19)), 0},
        {"header to the machine field", made("exact.so", elfHeader(2, 62, 20)), 64},
        {"text", made("text.so", "#!/bin/sh\necho this is no module at all\n"), 0},
        {"empty", made("empty.so", ""), 0},
        {"pipe", fifo, 0},
        {"missing", (dir / "none.so").string(), 0},
        {"folder without a bundle library", dir.string(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCheckDll check;
        EXPECT_EQ(check.Open(c.path.c_str()), c.bitness != 0);
        EXPECT_EQ(check.GetBitness(), c.bitness);
        // The constructor with a path must come to the same answer as Open.
        CCheckDll constructed(c.path.c_str());
        EXPECT_EQ(constructed.GetBitness(), c.bitness);
        check.Close();
        EXPECT_EQ(check.GetBitness(), 0);
    }
}

}  // namespace
