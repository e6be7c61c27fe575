// Filled in with the corpus.
#include <gtest/gtest.h>
TEST(BadCorpus, Placeholder) {}
