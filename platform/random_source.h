#pragma once

// A generator of values 0 ... 32767, one per call, passed to the code that
// draws random numbers, so that each caller decides which sequence it gets.
class random_source {
public:
    virtual int operator()() = 0;

protected:
    ~random_source() = default;
};
