// The symbol-set collector: every registered set freed together, the trace line at level 3,
// and two collectors that know nothing of each other.
#include "rules/symbol_sets.h"

#include <gtest/gtest.h>

#include "support/out_capture.h"

namespace {

TEST(SymbolSets, CollectorFreesEveryRegisteredSetOnItsOwn) {
    symbol_set_collector_t mine = {}, other = {};
    OutCapture out;
    empty_SymbolSet_garbage_collector(&mine, 3);  // nothing registered: nothing happens
    EXPECT_EQ(out.text(), "");
    for (int i = 0; i < 5; i++) collect_symbol_set(&mine, new_vec(sizeof(void *), 2));
    collect_symbol_set(&other, new_vec(sizeof(void *), 2));
    EXPECT_EQ(vmax(mine.sets), 5);
    empty_SymbolSet_garbage_collector(&mine, 3);
    EXPECT_EQ(out.text(), "// empty_SymbolSet_garbage_collector : 5 sets\n");
    EXPECT_EQ(mine.sets, nullptr);
    EXPECT_EQ(vmax(other.sets), 1);
    empty_SymbolSet_garbage_collector(&other, 2);  // below level 3: silent
    EXPECT_EQ(out.text(), "// empty_SymbolSet_garbage_collector : 5 sets\n");
    EXPECT_EQ(other.sets, nullptr);
}

}  // namespace
