// AcpiTables: the RSDP search, the directory walk, lookups and table copies
// on boards whose ACPI structures are laid down byte for byte.
#include "firmware/acpi_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "failing_new.h"
#include "firmware_board.h"
#include "tests/support/bytes.h"  // Le16At, Le32At

namespace {

using Entry = std::pair<uint32_t, uint32_t>;  // address, length

constexpr uint32_t kRsdpAt = 0xF6A00;
constexpr uint32_t kRsdtAt = kTableArea;
constexpr uint32_t kFadtAt = kTableArea + 0x100;
constexpr uint32_t kApicAt = kTableArea + 0x200;
constexpr uint32_t kFacsAt = kTableArea + 0x300;
constexpr uint32_t kDsdtAt = kTableArea + 0x400;
constexpr uint16_t kSmiPort = 0xB2;

class AcpiTablesTest : public FirmwareBoardTest {
protected:
    std::unique_ptr<AcpiTables> Directory() { return std::unique_ptr<AcpiTables>(new (std::nothrow) AcpiTables(io())); }
    static std::vector<Entry> EntriesOf(const AcpiTables& d) {
        std::vector<Entry> out;
        for (int16_t i = 0; d.entries && i < d.entries->Count(); ++i) {
            auto* e = static_cast<const AcpiTableEntry*>(d.entries->GetAt(i));
            out.emplace_back(e->address, e->length);
        }
        return out;
    }
    // A typical firmware: RSDP -> RSDT [FADT, 0, APIC]; FADT -> FACS, DSDT.
    void PlantTypicalTables(uint8_t rsdpRevision = 0) {
        Plant(kRsdpAt, MakeRsdp(kRsdtAt, rsdpRevision));
        Plant(kRsdtAt, MakeRsdt({kFadtAt, 0, kApicAt}));
        Plant(kFadtAt, MakeFadt(kFacsAt, kDsdtAt, kSmiPort));
        Plant(kApicAt, MakeTable("APIC", Bytes(8, 0x11)));
        Plant(kFacsAt, MakeFacs());
        Plant(kDsdtAt, MakeTable("DSDT", Bytes(100, 0x5B)));
    }
};

TEST_F(AcpiTablesTest, TypicalFirmwareGivesEveryEntryInOrder) {
    PlantTypicalTables();
    auto d = Directory();
    ASSERT_TRUE(d);
    EXPECT_EQ(1, d->found);
    std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 36 + 12}, {kFadtAt, 116},
                                   {kApicAt, 44}, {kFacsAt, 64},      {kDsdtAt, 136}};
    EXPECT_EQ(expected, EntriesOf(*d));
    EXPECT_EQ(nullptr, d->tableBuffer);
}

// Every read, the later lookups and copies too, goes through the object the
// directory was given: with the global null, a stray use of it would crash.
TEST_F(AcpiTablesTest, ReadsOnlyThroughTheHardwareObjectItIsGiven) {
    PlantTypicalTables();
    HardwareIo local;
    ASSERT_EQ(nullptr, gHardwareIo);
    AcpiTables d(local);
    EXPECT_EQ(1, d.found);
    EXPECT_EQ(6u, EntriesOf(d).size());
    const uint8_t* facp = d.ReadTable("FACP");
    ASSERT_NE(nullptr, facp);
    EXPECT_EQ(kSmiPort, Le32At(facp + kFadtSmiCmdOffset));
}

TEST_F(AcpiTablesTest, TheBoardsOwnTablesAreListed) {
    UseProfile(vboard::DefaultProfile());
    auto d = Directory();
    ASSERT_TRUE(d);
    ASSERT_EQ(1, d->found);
    const char* signatures[] = {"RSDT", "APIC", "FACP", "FACS", "DSDT"};
    for (const char* sig : signatures) {
        uint32_t address = 0, length = 0;
        EXPECT_TRUE(d->FindTable(sig, address, length)) << sig;
        EXPECT_GE(length, 36u) << sig;
    }
    const uint8_t* facp = d->ReadTable("FACP");
    ASSERT_NE(nullptr, facp);
    EXPECT_EQ(0xB2u, Le32At(facp + kFadtSmiCmdOffset));
}

TEST_F(AcpiTablesTest, NoRsdpLeavesAnEmptyDirectory) {
    Plant(kRsdtAt, MakeRsdt({kFadtAt}));
    Plant(kFadtAt, MakeFadt(kFacsAt, kDsdtAt, kSmiPort));
    auto d = Directory();
    ASSERT_TRUE(d);
    EXPECT_EQ(0, d->found);
    EXPECT_EQ(0, d->entries->Count());
    uint32_t address = 0, length = 0;
    EXPECT_FALSE(d->FindTable("FACP", address, length));
    EXPECT_EQ(nullptr, d->ReadTable("FACP"));
}

struct RsdpCase {
    const char* what;
    uint32_t address;
    uint8_t revision;
    uint32_t lengthField;
    bool goodChecksum;
    bool found;
    uint32_t entryLength;
};

class RsdpSearchTest : public AcpiTablesTest, public ::testing::WithParamInterface<RsdpCase> {};

TEST_P(RsdpSearchTest, EverySixteenByteSlotOfTheRegionIsTried) {
    const RsdpCase& c = GetParam();
    Plant(c.address, MakeRsdp(kRsdtAt, c.revision, c.lengthField, c.goodChecksum));
    Plant(kRsdtAt, MakeRsdt({}));
    auto d = Directory();
    ASSERT_TRUE(d);
    EXPECT_EQ(c.found ? 1 : 0, d->found);
    if (c.found) {
        std::vector<Entry> expected = {{c.address, c.entryLength}, {kRsdtAt, 36}};
        EXPECT_EQ(expected, EntriesOf(*d));
    } else {
        EXPECT_EQ(0, d->entries->Count());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rsdp, RsdpSearchTest,
    ::testing::Values(
        // Revision 0 is 20 bytes whatever offset 20 holds.
        RsdpCase{"rev0", kRsdpAt, 0, 0x24, true, true, 20}, RsdpCase{"rev2", kRsdpAt, 2, 36, true, true, 36},
        RsdpCase{"rev2_length_as_given", kRsdpAt, 2, 0x30, true, true, 0x30},
        RsdpCase{"first_slot", 0xE0000, 0, 0, true, true, 20}, RsdpCase{"last_slot", 0xFFFF0, 0, 0, true, true, 20},
        // The 36-byte read runs on into the next 256-byte block.
        RsdpCase{"block_end", 0xE00F0, 2, 36, true, true, 36}, RsdpCase{"bad_checksum", kRsdpAt, 0, 0, false, false, 0},
        RsdpCase{"off_boundary", kRsdpAt + 8, 0, 0, true, false, 0},
        RsdpCase{"below_region", 0x9FC00, 0, 0, true, false, 0}),
    [](const ::testing::TestParamInfo<RsdpCase>& info) { return info.param.what; });

TEST_F(AcpiTablesTest, WrongChecksumOneSlotAheadOfAValidRsdp) {
    Plant(kRsdpAt, MakeRsdp(0x12345678, 0, 0, false));
    Plant(kRsdpAt + 16, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({}));
    auto d = Directory();
    ASSERT_TRUE(d);
    EXPECT_EQ(1, d->found);
    std::vector<Entry> expected = {{kRsdpAt + 16, 20}, {kRsdtAt, 36}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, RsdtThatIsNoRsdtKeepsItsLengthAndListsNothing) {
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeTable("XSDT", Bytes(8, 0)));  // would list 0 and 0 if expanded
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 44}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, FadtWithFirmwareCtrlZeroStillListsIt) {
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({kFadtAt}));
    Plant(kFadtAt, MakeFadt(0, kDsdtAt, kSmiPort));
    Plant(kDsdtAt, MakeTable("DSDT", Bytes(4, 0)));
    // The entry at address 0 takes its length from the bytes at address 4.
    Plant(0, Bytes{0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 40}, {kFadtAt, 116}, {0, 0x12345678}, {kDsdtAt, 40}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, FindTableTakesExactlyFourCharacters) {
    PlantTypicalTables();
    auto d = Directory();
    ASSERT_TRUE(d);
    struct Case {
        const char* signature;
        bool found;
    } cases[] = {{"FACP", true},  {"FAC", false}, {"FACPX", false}, {"", false},
                 {"facp", false}, {"RSD ", true}, {"XSDT", false}};
    for (const Case& c : cases) {
        uint32_t address = 0xAAAAAAAA, length = 0xBBBBBBBB;
        EXPECT_EQ(c.found, d->FindTable(c.signature, address, length)) << c.signature;
        EXPECT_EQ(c.found, d->ReadTable(c.signature) != nullptr) << c.signature;
        if (!c.found) {
            EXPECT_EQ(0xAAAAAAAAu, address) << c.signature;
            EXPECT_EQ(0xBBBBBBBBu, length) << c.signature;
        }
    }
    uint32_t address = 0, length = 0;
    ASSERT_TRUE(d->FindTable("FACP", address, length));
    EXPECT_EQ(kFadtAt, address);
    EXPECT_EQ(116u, length);
}

TEST_F(AcpiTablesTest, FindTableReadsTheHeaderAfresh) {
    PlantTypicalTables();
    auto d = Directory();
    ASSERT_TRUE(d);
    Plant(kApicAt, Bytes{'S', 'S', 'D', 'T'});
    uint32_t address = 0, length = 0;
    EXPECT_FALSE(d->FindTable("APIC", address, length));
    EXPECT_TRUE(d->FindTable("SSDT", address, length));
    EXPECT_EQ(kApicAt, address);
}

TEST_F(AcpiTablesTest, TwoTablesOfOneSignatureGiveTheEarlierOne) {
    const uint32_t first = kTableArea + 0x500, second = kTableArea + 0x600;
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({first, second}));
    Bytes one = MakeTable("SSDT", Bytes(4, 0x01));
    Bytes two = MakeTable("SSDT", Bytes(8, 0x02));
    Plant(first, one);
    Plant(second, two);
    auto d = Directory();
    ASSERT_TRUE(d);
    uint32_t address = 0, length = 0;
    ASSERT_TRUE(d->FindTable("SSDT", address, length));
    EXPECT_EQ(first, address);
    EXPECT_EQ(40u, length);
    const uint8_t* copy = d->ReadTable("SSDT");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(one, Bytes(copy, copy + 40));
}

TEST_F(AcpiTablesTest, ReadTableCopiesTheWholeTableAndKeepsItAcrossAFailedRead) {
    PlantTypicalTables();
    auto d = Directory();
    ASSERT_TRUE(d);
    const uint8_t* facp = d->ReadTable("FACP");
    ASSERT_NE(nullptr, facp);
    EXPECT_EQ(facp, d->tableBuffer);
    EXPECT_EQ(MakeFadt(kFacsAt, kDsdtAt, kSmiPort), Bytes(facp, facp + 116));
    EXPECT_EQ(kSmiPort, Le32At(facp + kFadtSmiCmdOffset));

    EXPECT_EQ(nullptr, d->ReadTable("SSDT"));
    EXPECT_EQ(facp, d->tableBuffer);  // still valid: ASan would see a read of freed bytes
    EXPECT_EQ(kSmiPort, Le32At(facp + kFadtSmiCmdOffset));

    const uint8_t* dsdt = d->ReadTable("DSDT");
    ASSERT_NE(nullptr, dsdt);
    EXPECT_EQ(dsdt, d->tableBuffer);
    EXPECT_EQ(MakeTable("DSDT", Bytes(100, 0x5B)), Bytes(dsdt, dsdt + 136));
}

TEST_F(AcpiTablesTest, TablesTooLongForACopyAreNeitherCopiedNorExpanded) {
    const uint32_t huge = kTableArea + 0x500;
    const uint32_t bigRsdt = kTableArea + 0x600;
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({huge, bigRsdt}));
    Plant(huge, MakeTable("SSDT", Bytes(4, 0), 0x10000));
    // An RSDT of 64 KB: expanded, it would list its entry below.
    Plant(bigRsdt, MakeRsdt({kApicAt}, 0x10000));
    Plant(kApicAt, MakeTable("APIC", Bytes(8, 0)));
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 44}, {huge, 0x10000}, {bigRsdt, 0x10000}};
    EXPECT_EQ(expected, EntriesOf(*d));
    uint32_t address = 0, length = 0;
    EXPECT_TRUE(d->FindTable("SSDT", address, length));
    EXPECT_EQ(0x10000u, length);
    EXPECT_EQ(nullptr, d->ReadTable("SSDT"));
    EXPECT_EQ(nullptr, d->tableBuffer);
}

TEST_F(AcpiTablesTest, LongestCopyIs65535Bytes) {
    const uint32_t big = kTableArea + 0x500;
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({big}));
    Bytes table = MakeTable("SSDT", Bytes(0xFFFF - 36, 0x77));
    Plant(big, table);
    auto d = Directory();
    ASSERT_TRUE(d);
    const uint8_t* copy = d->ReadTable("SSDT");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(table, Bytes(copy, copy + 0xFFFF));
}

TEST_F(AcpiTablesTest, HeadersTooShortForATableAreNotExpanded) {
    const uint32_t shortRsdt = kTableArea + 0x500;
    const uint32_t shortFadt = kTableArea + 0x600;
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({shortRsdt, shortFadt}));
    // Both would add entries from bytes past their stated length.
    Plant(shortRsdt, MakeRsdt({kApicAt}, 20));
    Bytes fadt = MakeFadt(kFacsAt, kDsdtAt, kSmiPort);
    PutLe32At(fadt, 4, 35);
    Plant(shortFadt, fadt);
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 44}, {shortRsdt, 20}, {shortFadt, 35}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, ShortFadtListsOnlyTheFieldsItHolds) {
    struct Case {
        uint32_t length;
        std::vector<Entry> tail;
    } cases[] = {
        {36, {}},
        {40, {{kFacsAt, 64}}},
        {44, {{kFacsAt, 64}, {kDsdtAt, 40}}},
    };
    for (const Case& c : cases) {
        UseProfile(BareProfile());
        Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
        Plant(kRsdtAt, MakeRsdt({kFadtAt}));
        Plant(kFadtAt, MakeFadt(kFacsAt, kDsdtAt, kSmiPort, c.length));
        Plant(kFacsAt, MakeFacs());
        Plant(kDsdtAt, MakeTable("DSDT", Bytes(4, 0)));
        auto d = Directory();
        ASSERT_TRUE(d);
        std::vector<Entry> expected = {{kRsdpAt, 20}, {kRsdtAt, 40}, {kFadtAt, c.length}};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(expected, EntriesOf(*d)) << c.length;
    }
}

TEST_F(AcpiTablesTest, ExpansionReadsNoFurtherThanTheCopy) {
    auto d = Directory();
    ASSERT_TRUE(d);
    ASSERT_EQ(0, d->entries->Count());
    // Length fields that claim more than the copies hold.
    Bytes rsdt = MakeRsdt({0x1000, 0x2000, 0x3000}, 0x30);
    d->AddRsdtEntries(rsdt.data(), 40);
    Bytes fadt = MakeFadt(0x4000, 0x5000, kSmiPort);
    d->AddFacpTables(fadt.data(), 40);
    std::vector<Entry> expected = {{0x1000, 0}, {0x4000, 0}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, RsdtListingItselfDoesNotGrowTheDirectory) {
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({kRsdtAt, kFadtAt}));
    Plant(kFadtAt, MakeFadt(kFacsAt, kDsdtAt, kSmiPort));
    Plant(kFacsAt, MakeFacs());
    Plant(kDsdtAt, MakeTable("DSDT", Bytes(4, 0)));
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> expected = {{kRsdpAt, 20},  {kRsdtAt, 44}, {kRsdtAt, 44},
                                   {kFadtAt, 116}, {kFacsAt, 64}, {kDsdtAt, 40}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, TwoRsdtsListingEachOtherAreExpandedOnceEach) {
    const uint32_t other = kTableArea + 0x500;
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt({other}));
    Plant(other, MakeRsdt({kRsdtAt, kFadtAt, kFadtAt}));
    Plant(kFadtAt, MakeFadt(kFacsAt, kDsdtAt, kSmiPort));
    Plant(kFacsAt, MakeFacs());
    Plant(kDsdtAt, MakeTable("DSDT", Bytes(4, 0)));
    auto d = Directory();
    ASSERT_TRUE(d);
    // The FADT listed twice gives its FACS and DSDT once.
    std::vector<Entry> expected = {{kRsdpAt, 20},  {kRsdtAt, 40},  {other, 48},   {kRsdtAt, 40},
                                   {kFadtAt, 116}, {kFadtAt, 116}, {kFacsAt, 64}, {kDsdtAt, 40}};
    EXPECT_EQ(expected, EntriesOf(*d));
}

TEST_F(AcpiTablesTest, DirectoryStopsAtItsEntryLimit) {
    std::vector<uint32_t> many;
    for (uint32_t k = 0; k < 300; ++k) {
        uint32_t at = kTableArea + 0x1000 + 64 * k;
        many.push_back(at);
        Plant(at, MakeTable("SSDT", Bytes(4, static_cast<uint8_t>(k))));
    }
    Plant(kRsdpAt, MakeRsdp(kRsdtAt, 0));
    Plant(kRsdtAt, MakeRsdt(many));
    auto d = Directory();
    ASSERT_TRUE(d);
    std::vector<Entry> entries = EntriesOf(*d);
    ASSERT_EQ(static_cast<size_t>(kMaxAcpiEntries), entries.size());
    EXPECT_EQ(Entry(many[0], 40), entries[2]);
    EXPECT_EQ(Entry(many[kMaxAcpiEntries - 3], 40), entries.back());
}

TEST_F(AcpiTablesTest, EachFailedAllocationLeavesAConsistentDirectory) {
    PlantTypicalTables();
    std::vector<Entry> full;
    {
        auto d = Directory();
        full = EntriesOf(*d);
    }
    // Fail the first, second, ... allocation of construction and one ReadTable,
    // until a run reaches none.
    for (int n = 0;; ++n) {
        SCOPED_TRACE(n);
        FailingAllocation fail(n);
        std::unique_ptr<AcpiTables> d(new (std::nothrow) AcpiTables(io()));
        const uint8_t* facp = d ? d->ReadTable("FACP") : nullptr;
        if (!fail.Reached()) {
            ASSERT_TRUE(d);
            EXPECT_EQ(full, EntriesOf(*d));
            ASSERT_NE(nullptr, facp);
            break;
        }
        if (!d) {
            continue;
        }
        // Whatever is listed is a part of the full run's list, in its order.
        std::vector<Entry> got = EntriesOf(*d);
        if (!got.empty()) {
            EXPECT_EQ(full[0], got[0]);  // the walk relies on entry 0 being the RSDP
        }
        size_t k = 0;
        for (const Entry& e : got) {
            while (k < full.size() && full[k] != e) ++k;
            EXPECT_LT(k, full.size());
        }
        if (facp) {
            EXPECT_EQ(facp, d->tableBuffer);
            EXPECT_EQ(kSmiPort, Le32At(facp + kFadtSmiCmdOffset));
        }
    }
}

}  // namespace
