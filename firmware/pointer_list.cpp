// PointerList: sentinel-bounded doubly linked list of untyped pointers.
#include "firmware/pointer_list.h"

#include <new>
#include <stdint.h>  // INT16_MAX

PointerList::PointerList() : head(&headSentinel), tail(&tailSentinel), count(0) {
    headSentinel.prev = &headSentinel;
    headSentinel.next = &tailSentinel;
    headSentinel.item = nullptr;
    tailSentinel.prev = &headSentinel;
    tailSentinel.next = &tailSentinel;
    tailSentinel.item = nullptr;
}

PointerList::~PointerList() { Clear(); }

bool PointerList::Append(void* item) { return InsertBetween(tail->prev, tail, item); }

bool PointerList::Prepend(void* item) { return InsertBetween(head, head->next, item); }

void* PointerList::GetAt(int16_t index) const {
    PointerListNode* node = NodeAt(index);
    return node ? node->item : nullptr;
}

bool PointerList::RemoveAt(int16_t index) {
    PointerListNode* node = NodeAt(index);
    if (!node) {
        return false;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
    --count;
    return true;
}

void PointerList::Clear() {
    while (head->next != tail) {
        PointerListNode* node = head->next;
        head->next = node->next;
        node->next->prev = head;
        delete node;
    }
    count = 0;
}

bool PointerList::InsertBetween(PointerListNode* before, PointerListNode* after, void* item) {
    // count is 16-bit: a full list takes no more.
    if (count == INT16_MAX) {
        return false;
    }
    // Allocate first, so a failure leaves the links untouched.
    PointerListNode* node = new (std::nothrow) PointerListNode;
    if (!node) {
        return false;
    }
    node->item = item;
    node->prev = before;
    node->next = after;
    before->next = node;
    after->prev = node;
    ++count;
    return true;
}

PointerListNode* PointerList::NodeAt(int16_t index) const {
    if (index < 0 || index >= count) {
        return nullptr;
    }
    PointerListNode* node = head->next;
    for (int16_t i = 0; i < index; ++i) {
        node = node->next;
    }
    return node;
}
