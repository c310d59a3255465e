// StagedSum: the doubleword sums, eight doublewords a turn from scan memory.
#include "app/staged_sum.h"

#include "record/le.h"

bool StagedSum::operator==(const StagedSum& other) const {
    return count_ == other.count_ && low_ == other.low_ && high_ == other.high_ && pending_ == other.pending_;
}

void StagedSum::AddByte(uint32_t byte) {
    pending_ |= byte << (8 * (count_ & 3));
    ++count_;
    if ((count_ & 3) == 0) {
        low_ += pending_;
        high_ += low_;
        pending_ = 0;
    }
}

void StagedSum::Add(const uint8_t* bytes, uint32_t count) {
    while (count != 0 && (count_ & 3) != 0) {
        AddByte(*bytes++);
        --count;
    }
    for (; count >= 4; count -= 4, bytes += 4) {
        low_ += GetLe32(bytes, 0);
        high_ += low_;
        count_ += 4;
    }
    while (count-- != 0) AddByte(*bytes++);
}

void StagedSum::AddScan(platform::ScanAddress at, uint32_t count) {
    while (count != 0 && (count_ & 3) != 0) {
        AddByte(platform::ScanByte(at++));
        --count;
    }
    uint32_t low = low_;
    uint32_t high = high_;
    // Eight doublewords a turn: two additions each, the loop's own count and
    // jump once per 32 bytes.
    uint32_t turns = count / 32;
    count_ += turns * 32;
    if (turns != 0) {
        do {
            low = platform::ScanAddLe32(low, at);
            high += low;
            low = platform::ScanAddLe32(low, at + 4);
            high += low;
            low = platform::ScanAddLe32(low, at + 8);
            high += low;
            low = platform::ScanAddLe32(low, at + 12);
            high += low;
            low = platform::ScanAddLe32(low, at + 16);
            high += low;
            low = platform::ScanAddLe32(low, at + 20);
            high += low;
            low = platform::ScanAddLe32(low, at + 24);
            high += low;
            low = platform::ScanAddLe32(low, at + 28);
            high += low;
            at += 32;
        } while (--turns != 0);
    }
    for (count %= 32; count >= 4; count -= 4, at += 4) {
        low = platform::ScanAddLe32(low, at);
        high += low;
        count_ += 4;
    }
    low_ = low;
    high_ = high;
    while (count-- != 0) AddByte(platform::ScanByte(at++));
}
