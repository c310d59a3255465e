// Staging: where the image file and DOSROM lie, and the writing of DOSROM in
// its two forms (a byte copy of the packed file, or header + image +
// trailer). One Staging object carries a run's DOSROM from the plan to the
// commit; the spec's operations are its building blocks.
#ifndef TOVRIN_APP_STAGING_H
#define TOVRIN_APP_STAGING_H

#include <stdint.h>
#include <stdio.h>  // FILE

#include "app/crc32.h"
#include "app/dos_file_name.h"  // IsSameFile
#include "app/pack_format.h"
#include "app/staged_sum.h"
#include "text/string.h"

class CommandLine;
class ImagePass;
class ProgressLine;
struct ScanBlock;

// The image offset inside a DOSROM staged from a "/ROM:" file: right after
// its Place_Offset header.
constexpr uint32_t kRomImageOffset = kPlaceOffsetSize;
// The copy goes through one heap buffer of at most this many bytes at a time.
constexpr uint32_t kCopyChunkSize = 0x8000;

// The new file is written beside DOSROM under DOSROM's name and this
// extension ("DOSROM.NEW", a name a user will not have), until it replaces
// DOSROM.
constexpr char kNewFileSuffix[] = ".NEW";

// Where DOSROM is written.
enum class StagingMode : uint8_t {
    kBeside,         // DOSROM.NEW beside DOSROM, renamed over it once whole
    kInPlace,        // no room for both: DOSROM rewritten in place from a second read
    kImageIsDosrom,  // the image file is DOSROM itself: nothing can be staged
};

// One run's DOSROM. Plan, then the pass (which writes through the staging's
// sink), FinishPass, the checks before the withdrawal, Commit; Abandon on
// any way out before the commit.
class Staging {
public:
    Staging(const String& imagePath, uint32_t imageSize, ImageForm form);
    ~Staging();  // closes a new file still open (Abandon removes it)
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // ---- the layout ----
    ImageForm Form() const { return form_; }
    // The image file is DOSROM itself (DOS asked once, when the object is
    // made): writing DOSROM would empty the image before it is read.
    bool ImageIsDosrom() const { return mode_ == StagingMode::kImageIsDosrom; }
    // A plain image ("/ROM:") that ends in a sound PackTrailer is a packed
    // file or a staged DOSROM under another name: staged as a plain image,
    // the request would point the firmware at the program in front of its
    // image. Asked before anything is read or written.
    bool PlainImageIsStaged(FILE* image) const;
    const String& DosromPath() const { return dosromPath_; }
    StagingMode Mode() const { return mode_; }
    // DOSROM's size: the record and the trailer around the image file with
    // "/ROM:".
    uint32_t StagedSize() const;
    // The record whose imageOffset the request names: the "/ROM:" header's
    // (offset 24), or the packed file's first (SetPlaceOffset).
    const Place_Offset& PlaceOffset() const { return placeOffset_; }
    void SetPlaceOffset(const Place_Offset& record) { placeOffset_ = record; }

    // ---- around the pass ----
    // Chooses the mode (beside when the drive has room for the new file, in
    // place when it has room only in DOSROM's place or no new file can be
    // made) and, beside, creates DOSROM.NEW with what goes ahead of the
    // image; `pass` then writes the image's bytes through the staging.
    void Plan(ImagePass& pass);
    // After the pass: the trailer behind the image and the close of the new
    // file. True when everything went in (beside) or the pass kept the
    // file's CRC-32 (in place).
    bool FinishPass();

    // ---- the replacement ----
    // What can be checked before an earlier request is withdrawn: DOSROM's
    // drive is one the firmware can reach (no network drive, IOCTL 4409h),
    // and a DOSROM that is there can be replaced (no read-only file nor a
    // folder, INT 21h 4300h).
    bool CanReplace() const;
    // DOSROM replaced by the new file, or rewritten in place from a second
    // read of `image` that must give the bytes the pass read; `image`
    // closed (and cleared), as it is read no more; the disk reset; DOSROM
    // read back whole and compared with what was written. False, with
    // DOSROM removed, when any of it fails.
    bool Commit(FILE*& image, bool showProgress);
    // Whatever ended the run before the commit: the new file goes, the
    // earlier DOSROM stays.
    void Abandon();

private:
    static void Take(void* staging, const ScanBlock& block);
    bool ChooseInPlace() const;
    bool WriteBytes(const uint8_t* bytes, uint32_t count);

    ImageForm form_;
    uint32_t imageSize_;
    String imagePath_;
    String dosromPath_;
    String newPath_;
    StagingMode mode_;
    Place_Offset placeOffset_;
    FILE* newFile_;      // open from Plan to FinishPass
    bool newFileLeft_;   // DOSROM.NEW may be on the disk
    bool writeFailed_;   // a write to the new file came up short
    StagedSum written_;  // what went to the new file, or in place to DOSROM
    Crc32 fileCrc_;      // in place: the image file as the pass read it
};

// ---- the building blocks ----

// The size of an open file (the position of its end); false when it cannot
// be had or does not fit in 32 bits.
bool FileSize(FILE* file, uint32_t& size);

// The program's own path, or with romGiven the "/ROM:" name: taken whole
// when it names a drive, else relative to the program's directory.
String ResolveImagePath(const char* programPath, CommandLine& commandLine, bool romGiven);

// DOSROM in the image file's directory; "\DOSROM" when the path has no
// backslash.
String MakeStagingPath(const String& imagePath);

// DOSROM replaced by the new file: the earlier DOSROM deleted (when there is
// one), then the new file renamed. False when the rename failed.
bool ReplaceStagedFile(const String& newPath, const String& stagingPath);

// Copies byteCount bytes from the start of source to destination in chunks
// of kCopyChunkSize through one heap buffer. False when the buffer cannot be
// had or a read or write comes up short. A progress line, when given, is
// told the bytes copied after each chunk; a CRC and a sum, when given, fold
// in every byte copied.
bool CopyFileContents(FILE* source, FILE* destination, uint32_t byteCount, ProgressLine* progress = nullptr,
                      Crc32* crc = nullptr, StagedSum* sum = nullptr);

// With "/ROM:": sets record.imageOffset to 24 and writes record, the whole
// image and a PackTrailer to the staging path.
// Without: a byte copy of the whole (packed) image file.
// Both return false when DOSROM could not be created or written in full;
// an incomplete DOSROM is removed again. The copy tells `progress` how far
// it is, folds the image file's bytes into `crc` and every byte written
// into `sum`.
bool StageRomFile(FILE* image, uint32_t imageSize, const String& stagingPath, Place_Offset& record,
                  ProgressLine* progress = nullptr, Crc32* crc = nullptr, StagedSum* sum = nullptr);
bool StagePackedFile(FILE* image, uint32_t imageSize, const String& stagingPath, ProgressLine* progress = nullptr,
                     Crc32* crc = nullptr, StagedSum* sum = nullptr);

// The size of the DOSROM that staging writes for an image file of
// imageSize bytes in the given form.
uint32_t StagedSize(uint32_t imageSize, ImageForm form);

// What a "/ROM:" DOSROM holds around the image: the template with
// imageOffset 24 ahead of it, and the PackTrailer for offset 24 behind it.
Place_Offset RomPlaceOffset();
void PackRomHeader(uint8_t* bytes);   // kPlaceOffsetSize bytes
void PackRomTrailer(uint8_t* bytes);  // kPackTrailerSize bytes

// True when the file at `path` ends in a sound PackTrailer that places an
// image at `imageOffset`: a file staged for a request with that offset.
bool IsStagedFile(const String& path, uint32_t imageOffset);

// DOSROM as DOS reads it back after the disk reset, before a request may
// point at it: `size` bytes, ending in a PackTrailer that places the image
// at `imageOffset`, and read whole (in the pass's blocks) the same sum as
// `written`. A disk cache that lost what it held (an earlier DOSROM left in
// its place), a disk that took less than was written or a block that reads
// back changed fails it; then DOSROM is removed (and the removal reset to
// the disk) and the result is false. A progress line, when given, shows the
// read.
bool VerifyStagedFile(const String& stagingPath, uint32_t size, uint32_t imageOffset, const StagedSum& written,
                      ProgressLine* progress = nullptr);

#endif
