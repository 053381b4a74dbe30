#pragma once

// A library the loader's test loads on demand; the test program itself
// never links it.
extern "C" {

// The sum of the `count` ints that follow.
int sorvane_fixture_sum(int count, ...);
// Declared only: the library lacks it.
int sorvane_fixture_absent(void);
}
