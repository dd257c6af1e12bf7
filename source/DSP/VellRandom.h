// Modules that draw random numbers share the processor's generator through this base.
#pragma once

#include <random>

class VellRandom
{
public:
    void setRandomGenerator(std::mt19937_64* generator)
    {
        randomGenerator = generator;
        randomGeneratorChanged();
    }

protected:
    ~VellRandom() = default;
    // Called once the generator is set; modules that seed their own state from it override it.
    virtual void randomGeneratorChanged() {}

    std::mt19937_64* randomGenerator = nullptr;
};
