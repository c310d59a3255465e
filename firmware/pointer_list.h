// PointerList: a doubly linked list of untyped pointers between two sentinel
// nodes. The list owns its nodes, never its items.
#ifndef TOVRIN_FIRMWARE_POINTER_LIST_H
#define TOVRIN_FIRMWARE_POINTER_LIST_H

#include <stdint.h>

struct PointerListNode {
    PointerListNode* next;
    PointerListNode* prev;
    void* item;
};

class PointerList {
public:
    // Empty list; make it with new (std::nothrow).
    PointerList();
    // Clear; the items stay with whoever put them in.
    ~PointerList();

    int16_t Count() const { return count; }
    // False and no change when no node can be had.
    bool Append(void* item);
    bool Prepend(void* item);
    // Null for an index outside 0 .. count - 1.
    void* GetAt(int16_t index) const;
    // Unlinks and frees the node (not its item); false for a bad index.
    bool RemoveAt(int16_t index);
    // Frees every node (not the items); count becomes 0.
    void Clear();

    // The sentinels live inside the object: a copy would point into the original.
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    PointerListNode* head;  // &headSentinel
    PointerListNode* tail;  // &tailSentinel
    PointerListNode headSentinel;
    PointerListNode tailSentinel;
    int16_t count;

private:
    // Links a new node between two neighbours; false when it cannot be had.
    bool InsertBetween(PointerListNode* before, PointerListNode* after, void* item);
    PointerListNode* NodeAt(int16_t index) const;
};

#endif
