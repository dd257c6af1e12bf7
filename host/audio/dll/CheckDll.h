#pragma once

#include <cstddef>

// Tells from a module file's ELF header whether it is a 32-bit (i386) or a 64-bit (x86-64)
// module, with the file mapped read-only while the object holds it. A bundle folder is checked
// through its x86-64 Linux library ("Contents/x86_64-linux/<name>.so").
class CCheckDll
{
public:
    explicit CCheckDll(const char* path = nullptr);
    virtual ~CCheckDll();
    CCheckDll(const CCheckDll&) = delete;
    CCheckDll& operator=(const CCheckDll&) = delete;

    // True for a 32-bit i386 or a 64-bit x86-64 module; anything else closes and answers false.
    virtual bool Open(const char* path);
    virtual void Close();

    // 0 for none, 32 or 64.
    int GetBitness() const { return bitness_; }

private:
    int fd_ = -1;
    void* view_ = nullptr;
    size_t size_ = 0;
    int bitness_ = 0;
};
