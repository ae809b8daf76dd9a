#pragma once
// A SQLite VFS that stands in front of the default one for as long as it lives, so that every
// connection the code under test opens goes through it. It passes everything through, counts
// syncs, and fails reads or writes with a chosen SQLite code on demand.
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>

namespace testing_support {

class FaultyVfs {
 public:
  FaultyVfs() : real_(sqlite3_vfs_find(nullptr)) {
    vfs_ = *real_;
    vfs_.zName = "curbside-faulty";
    vfs_.pAppData = this;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = &Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultyVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  // 0 for none, else the code every write, truncate and sync returns (SQLITE_FULL,
  // SQLITE_IOERR_WRITE, ...).
  std::atomic<int> failWrites{0};
  // 0 for none, else the code every read returns.
  std::atomic<int> failReads{0};
  // Syncs of files whose name ends in "-wal", and of any other file.
  std::atomic<int> walSyncs{0};
  std::atomic<int> otherSyncs{0};

 private:
  struct File {
    sqlite3_file base;
    FaultyVfs* owner;
    bool wal;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real(); }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* out, int flags, int* outFlags) {
    auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
    File* file = Of(out);
    std::memset(file, 0, sizeof(File));
    const int rc = self->real_->xOpen(self->real_, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
      // The real file may have been left with methods to close; nothing of ours to undo.
      if (file->real()->pMethods != nullptr) file->real()->pMethods->xClose(file->real());
      return rc;
    }
    file->owner = self;
    const size_t n = name != nullptr ? std::strlen(name) : 0;
    file->wal = n >= 4 && std::strcmp(name + n - 4, "-wal") == 0;
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
  }

  static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
  static int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (int code = Of(f)->owner->failReads.load()) return code;
    return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
  }
  static int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (int code = Of(f)->owner->failWrites.load()) return code;
    return Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int code = Of(f)->owner->failWrites.load()) return code;
    return Real(f)->pMethods->xTruncate(Real(f), size);
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (int code = Of(f)->owner->failWrites.load()) return code;
    ++(Of(f)->wal ? Of(f)->owner->walSyncs : Of(f)->owner->otherSyncs);
    return Real(f)->pMethods->xSync(Real(f), flags);
  }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
  }
  static int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
  static int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
  }
  static int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
  static int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
  }
  static int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  }
  static void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
  static int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
  }
  // No memory-mapped reads: every read must pass Read to be failed.
  static int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
  }
  static int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

  static constexpr sqlite3_io_methods kMethods = {
      3,
      &Close,
      &Read,
      &Write,
      &Truncate,
      &Sync,
      &FileSize,
      &Lock,
      &Unlock,
      &CheckReservedLock,
      &FileControl,
      &SectorSize,
      &DeviceCharacteristics,
      &ShmMap,
      &ShmLock,
      &ShmBarrier,
      &ShmUnmap,
      &Fetch,
      &Unfetch,
  };

  sqlite3_vfs* real_;
  sqlite3_vfs vfs_{};
};

}  // namespace testing_support
