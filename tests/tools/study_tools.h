// What the tests of tarno-study need on the machine: the built tarno and GNU
// parallel; a test without them is skipped, saying which is missing.
#pragma once

#include <gtest/gtest.h>

#include "support/process.h"

#define NEED_STUDY_TOOLS()                                                                               \
  do {                                                                                                   \
    if (!::tarno::test::isExecutable(::tarno::test::tarnoBinary())) GTEST_SKIP() << "tarno is not built"; \
    if (!::tarno::test::isExecutable("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed"; \
  } while (0)
