// PointerList: sentinel links, indexing, removal and clearing.
#include "firmware/pointer_list.h"

#include <gtest/gtest.h>

namespace {

class PointerListTest : public ::testing::Test {
protected:
    // The links run both ways between the sentinels and hold `count` nodes.
    void ExpectLinksConsistent() {
        EXPECT_EQ(list.head, &list.headSentinel);
        EXPECT_EQ(list.tail, &list.tailSentinel);
        EXPECT_EQ(list.headSentinel.prev, &list.headSentinel);
        EXPECT_EQ(list.tailSentinel.next, &list.tailSentinel);
        EXPECT_EQ(nullptr, list.headSentinel.item);
        EXPECT_EQ(nullptr, list.tailSentinel.item);
        int16_t forward = 0;
        for (PointerListNode* n = list.headSentinel.next; n != &list.tailSentinel; n = n->next) {
            EXPECT_EQ(n, n->next->prev);
            ++forward;
        }
        EXPECT_EQ(list.Count(), forward);
    }

    PointerList list;
    int a = 1, b = 2, c = 3;
};

TEST_F(PointerListTest, EmptyListLinksTheSentinels) {
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(&list.tailSentinel, list.headSentinel.next);
    EXPECT_EQ(&list.headSentinel, list.tailSentinel.prev);
    EXPECT_EQ(nullptr, list.GetAt(0));
    EXPECT_EQ(nullptr, list.GetAt(-1));
    EXPECT_FALSE(list.RemoveAt(0));
    ExpectLinksConsistent();
}

TEST_F(PointerListTest, AppendAndPrependKeepOrder) {
    ASSERT_TRUE(list.Append(&b));
    ASSERT_TRUE(list.Append(&c));
    ASSERT_TRUE(list.Prepend(&a));
    EXPECT_EQ(3, list.Count());
    EXPECT_EQ(&a, list.GetAt(0));
    EXPECT_EQ(&b, list.GetAt(1));
    EXPECT_EQ(&c, list.GetAt(2));
    EXPECT_EQ(nullptr, list.GetAt(3));
    ExpectLinksConsistent();
}

TEST_F(PointerListTest, RemoveAtUnlinksOneNodeAndLeavesTheItem) {
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    EXPECT_FALSE(list.RemoveAt(3));
    EXPECT_FALSE(list.RemoveAt(-1));
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ(&a, list.GetAt(0));
    EXPECT_EQ(&c, list.GetAt(1));
    EXPECT_EQ(nullptr, list.GetAt(2));
    EXPECT_EQ(2, b);
    ExpectLinksConsistent();
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(0, list.Count());
    ExpectLinksConsistent();
}

TEST_F(PointerListTest, ClearEmptiesTheListAndTheListIsReusable) {
    list.Append(&a);
    list.Append(&b);
    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.GetAt(0));
    EXPECT_EQ(1, a);
    ExpectLinksConsistent();
    EXPECT_TRUE(list.Append(&c));
    EXPECT_EQ(&c, list.GetAt(0));
    ExpectLinksConsistent();
}

TEST_F(PointerListTest, NullItemsAreItems) {
    EXPECT_TRUE(list.Append(nullptr));
    EXPECT_EQ(1, list.Count());
    EXPECT_TRUE(list.RemoveAt(0));
}

}  // namespace
