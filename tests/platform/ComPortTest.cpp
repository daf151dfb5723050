// Written next.
#include <gtest/gtest.h>
