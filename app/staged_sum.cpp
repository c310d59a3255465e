// StagedSum: the doubleword sum, sixteen doublewords a turn from scan memory.
#include "app/staged_sum.h"

#include "record/le.h"

void StagedSum::AddByte(uint32_t byte) {
    pending_ |= byte << (8 * (count_ & 3));
    ++count_;
    if ((count_ & 3) == 0) {
        sum_ += pending_;
        pending_ = 0;
    }
}

void StagedSum::Add(const uint8_t* bytes, uint32_t count) {
    while (count != 0 && (count_ & 3) != 0) {
        AddByte(*bytes++);
        --count;
    }
    for (; count >= 4; count -= 4, bytes += 4) {
        sum_ += GetLe32(bytes, 0);
        count_ += 4;
    }
    while (count-- != 0) AddByte(*bytes++);
}

void StagedSum::AddScan(platform::ScanAddress at, uint32_t count) {
    while (count != 0 && (count_ & 3) != 0) {
        AddByte(platform::ScanByte(at++));
        --count;
    }
    uint32_t sum = sum_;
    // Sixteen doublewords a turn, each one addition from scan memory; the
    // loop's own count and jump once per 64 bytes.
    uint32_t turns = count / 64;
    count_ += turns * 64;
    if (turns != 0) {
        do {
            sum = platform::ScanAddLe32(sum, at);
            sum = platform::ScanAddLe32(sum, at + 4);
            sum = platform::ScanAddLe32(sum, at + 8);
            sum = platform::ScanAddLe32(sum, at + 12);
            sum = platform::ScanAddLe32(sum, at + 16);
            sum = platform::ScanAddLe32(sum, at + 20);
            sum = platform::ScanAddLe32(sum, at + 24);
            sum = platform::ScanAddLe32(sum, at + 28);
            sum = platform::ScanAddLe32(sum, at + 32);
            sum = platform::ScanAddLe32(sum, at + 36);
            sum = platform::ScanAddLe32(sum, at + 40);
            sum = platform::ScanAddLe32(sum, at + 44);
            sum = platform::ScanAddLe32(sum, at + 48);
            sum = platform::ScanAddLe32(sum, at + 52);
            sum = platform::ScanAddLe32(sum, at + 56);
            sum = platform::ScanAddLe32(sum, at + 60);
            at += 64;
        } while (--turns != 0);
    }
    for (count %= 64; count >= 4; count -= 4, at += 4) {
        sum = platform::ScanAddLe32(sum, at);
        count_ += 4;
    }
    sum_ = sum;
    while (count-- != 0) AddByte(platform::ScanByte(at++));
}
