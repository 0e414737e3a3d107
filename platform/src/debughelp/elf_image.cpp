// Our own reader of ELF files: sections, symbols, the GNU build id and our version note, with every offset
// checked against the file's size.
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "plat/debughelp.h"

namespace plat {

namespace {

// Note type of our version note; VersionNote matches it together with the note's name and a
// minimum size.
constexpr uint32_t kVersionNoteType = 1;

// Views the bytes at p as a T; the caller checks bounds, not this helper.
template <typename T>
const T* As(const uint8_t* p) {
  return reinterpret_cast<const T*>(p);
}

// Rounds up to a multiple of 4, the padding of note names and descriptors: 5 becomes 8, 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

}  // namespace

ElfImage::~ElfImage() { Close(); }

// Maps the whole file read-only until Close, closing the descriptor at once since the mapping
// outlives it. Rejects non-regular files, files shorter than an ELF header, and files that are not
// 64-bit ELF or whose header entry sizes differ from the Elf64 structures, so later code can index
// the tables as arrays.
bool ElfImage::Open(const char* path) {
  Close();
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
    close(fd);
    return false;
  }
  void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(map);
  size_ = static_cast<uint64_t>(st.st_size);
  mtime_ = st.st_mtime;
  const Elf64_Ehdr* eh = As<Elf64_Ehdr>(data_);
  if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      (eh->e_shnum && eh->e_shentsize != sizeof(Elf64_Shdr)) ||
      (eh->e_phnum && eh->e_phentsize != sizeof(Elf64_Phdr))) {
    Close();
    return false;
  }
  return true;
}

void ElfImage::Close() {
  if (data_) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

// Bounds check that cannot overflow: offset is compared first, then length against what remains.
// In a 100-byte file, offset 90 with length 20 gives null because 20 exceeds 10.
const uint8_t* ElfImage::At(uint64_t offset, uint64_t length) const {
  if (!data_ || offset > size_ || length > size_ - offset) return nullptr;
  return data_ + offset;
}

// Call only on an open image. Returns base minus the first PT_LOAD segment's p_vaddr - p_offset
// rounded down to 4 KB: p_vaddr 0x400000 at offset 0 gives base - 0x400000, a segment at 0 gives
// base itself. Without readable program headers or a PT_LOAD, base comes back unchanged.
uint64_t ElfImage::LinkBias(uint64_t base) const {
  const Elf64_Ehdr* eh = As<Elf64_Ehdr>(data_);
  const uint8_t* ph = At(eh->e_phoff, uint64_t{eh->e_phnum} * sizeof(Elf64_Phdr));
  if (!ph) return base;
  for (int i = 0; i < eh->e_phnum; ++i) {
    const Elf64_Phdr* p = As<Elf64_Phdr>(ph) + i;
    if (p->p_type == PT_LOAD) return base - ((p->p_vaddr - p->p_offset) & ~uint64_t{0xFFF});
  }
  return base;
}

// Index of the allocated section covering a link address, plus the offset into it; 0 when none
// does, index 0 being the null section the loop skips.
int ElfImage::SectionOf(uint64_t linkAddress, uint64_t& offset) const {
  offset = 0;
  if (!data_) return 0;
  const Elf64_Ehdr* eh = As<Elf64_Ehdr>(data_);
  const uint8_t* sh = At(eh->e_shoff, uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr));
  if (!sh) return 0;
  for (int i = 1; i < eh->e_shnum; ++i) {
    const Elf64_Shdr* s = As<Elf64_Shdr>(sh) + i;
    if (!(s->sh_flags & SHF_ALLOC) || s->sh_addr == 0) continue;
    if (linkAddress >= s->sh_addr && linkAddress < s->sh_addr + s->sh_size) {
      offset = linkAddress - s->sh_addr;
      return i;
    }
  }
  return 0;
}

// Picks the symbol whose [value, value + size) holds the address, the highest-starting one when
// several overlap. Only sized functions, objects and indirect functions defined in a section
// count, and the name must end inside its string table.
bool ElfImage::SymbolOf(uint64_t linkAddress, const char*& name, uint64_t& displacement) const {
  if (!data_) return false;
  const Elf64_Ehdr* eh = As<Elf64_Ehdr>(data_);
  const uint8_t* sh = At(eh->e_shoff, uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr));
  if (!sh) return false;
  // The full table when the file has one, else the dynamic one.
  for (uint32_t wanted : {uint32_t{SHT_SYMTAB}, uint32_t{SHT_DYNSYM}}) {
    for (int i = 1; i < eh->e_shnum; ++i) {
      const Elf64_Shdr* s = As<Elf64_Shdr>(sh) + i;
      if (s->sh_type != wanted || s->sh_entsize != sizeof(Elf64_Sym) || s->sh_link >= eh->e_shnum) continue;
      const Elf64_Shdr* strings = As<Elf64_Shdr>(sh) + s->sh_link;
      const uint8_t* syms = At(s->sh_offset, s->sh_size);
      const uint8_t* text = At(strings->sh_offset, strings->sh_size);
      if (!syms || !text) continue;
      const Elf64_Sym* best = nullptr;
      const size_t count = s->sh_size / sizeof(Elf64_Sym);
      for (size_t k = 0; k < count; ++k) {
        const Elf64_Sym* sym = As<Elf64_Sym>(syms) + k;
        const int type = ELF64_ST_TYPE(sym->st_info);
        if ((type != STT_FUNC && type != STT_OBJECT && type != STT_GNU_IFUNC) || sym->st_shndx == SHN_UNDEF ||
            sym->st_size == 0 || sym->st_name >= strings->sh_size)
          continue;
        if (linkAddress >= sym->st_value && linkAddress < sym->st_value + sym->st_size &&
            (!best || sym->st_value > best->st_value))
          best = sym;
      }
      if (!best) continue;
      const char* n = reinterpret_cast<const char*>(text) + best->st_name;
      if (!memchr(n, '\0', strings->sh_size - best->st_name)) continue;
      name = n;
      displacement = linkAddress - best->st_value;
      return true;
    }
  }
  return false;
}

namespace {

// Calls visit(name, type, desc, descsz) for every note in [p, p + size); stops when visit returns true.
template <typename Visit>
bool ForEachNote(const uint8_t* p, uint64_t size, Visit visit) {
  // Each note is a 12-byte header, then the name and the descriptor, each padded to 4: namesz 4
  // and descsz 20 at offset 0 put the name at 12, the descriptor at 16 and the next note at 36. A
  // descriptor past size ends the walk; an empty or unterminated name is skipped.
  uint64_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= size) {
    const Elf64_Nhdr* n = As<Elf64_Nhdr>(p + at);
    const uint64_t name = at + sizeof(Elf64_Nhdr);
    const uint64_t desc = name + Align4(n->n_namesz);
    const uint64_t next = desc + Align4(n->n_descsz);
    if (desc > size || n->n_descsz > size - desc) return false;
    const char* text = reinterpret_cast<const char*>(p + name);
    if (n->n_namesz > 0 && text[n->n_namesz - 1] == '\0' && visit(text, n->n_type, p + desc, n->n_descsz))
      return true;
    at = next;
  }
  return false;
}

}  // namespace

// Searches SHT_NOTE sections first, then PT_NOTE segments, so files without section headers still
// yield their notes; each table and note area is bounded by size before use.
template <typename Visit>
static bool ForEachNoteOf(const uint8_t* data, uint64_t size, Visit visit) {
  const Elf64_Ehdr* eh = As<Elf64_Ehdr>(data);
  if (eh->e_shoff <= size && uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr) <= size - eh->e_shoff) {
    for (int i = 1; i < eh->e_shnum; ++i) {
      const Elf64_Shdr* s = As<Elf64_Shdr>(data + eh->e_shoff) + i;
      if (s->sh_type != SHT_NOTE || s->sh_offset > size || s->sh_size > size - s->sh_offset) continue;
      if (ForEachNote(data + s->sh_offset, s->sh_size, visit)) return true;
    }
  }
  if (eh->e_phoff <= size && uint64_t{eh->e_phnum} * sizeof(Elf64_Phdr) <= size - eh->e_phoff) {
    for (int i = 0; i < eh->e_phnum; ++i) {
      const Elf64_Phdr* p = As<Elf64_Phdr>(data + eh->e_phoff) + i;
      if (p->p_type != PT_NOTE || p->p_offset > size || p->p_filesz > size - p->p_offset) continue;
      if (ForEachNote(data + p->p_offset, p->p_filesz, visit)) return true;
    }
  }
  return false;
}

// Copies the GNU build-id descriptor into out, cut to max bytes; returns the copied length, 0 when
// there is none.
size_t ElfImage::BuildId(uint8_t* out, size_t max) const {
  if (!data_) return 0;
  size_t length = 0;
  ForEachNoteOf(data_, size_, [&](const char* name, uint32_t type, const uint8_t* desc, uint32_t descsz) {
    if (type != NT_GNU_BUILD_ID || strcmp(name, "GNU") != 0) return false;
    length = descsz < max ? descsz : max;
    memcpy(out, desc, length);
    return true;
  });
  return length;
}

// block points into the mapping, so it is valid only while the image stays open; descriptors under
// 56 bytes are passed over.
bool ElfImage::VersionNote(const uint8_t*& block, size_t& size) const {
  if (!data_) return false;
  return ForEachNoteOf(data_, size_, [&](const char* name, uint32_t type, const uint8_t* desc, uint32_t descsz) {
    if (type != kVersionNoteType || strcmp(name, "Tessaly") != 0 || descsz < 56) return false;
    block = desc;
    size = descsz;
    return true;
  });
}

// out is zeroed first, so missing texts read as empty and a false return leaves everything zero.
bool ReadModuleVersion(const ElfImage& image, ModuleVersion& out) {
  memset(&out, 0, sizeof out);
  const uint8_t* block;
  size_t size;
  if (!image.VersionNote(block, size)) return false;
  uint32_t fixed[13];
  memcpy(fixed, block, sizeof fixed);
  // Without this signature at the record's start the note is not used.
  if (fixed[0] != 0xFEEF04BD) return false;
  // Words 2–3 hold the file version and 4–5 the product version, two parts per word, high half
  // first: 0x00020001 then 0x00030004 give 2.1.3.4.
  const uint32_t parts[4] = {fixed[2], fixed[3], fixed[4], fixed[5]};
  for (int i = 0; i < 2; ++i) {
    WORD* to = i == 0 ? out.fileVersion : out.productVersion;
    to[0] = static_cast<WORD>(parts[2 * i] >> 16);
    to[1] = static_cast<WORD>(parts[2 * i] & 0xFFFF);
    to[2] = static_cast<WORD>(parts[2 * i + 1] >> 16);
    to[3] = static_cast<WORD>(parts[2 * i + 1] & 0xFFFF);
  }
  // After the record and the language and code page: key and value texts up to an empty key.
  size_t at = 56;
  while (at < size) {
    const char* key = reinterpret_cast<const char*>(block + at);
    const size_t keyLength = strnlen(key, size - at);
    // Stops at an empty key or one whose value could not start inside the block.
    if (keyLength == 0 || at + keyLength + 1 >= size) break;
    const char* value = key + keyLength + 1;
    const size_t valueLength = strnlen(value, size - (at + keyLength + 1));
    if (at + keyLength + 1 + valueLength >= size) break;
    char* target = strcmp(key, "CompanyName") == 0       ? out.company
                   : strcmp(key, "ProductName") == 0     ? out.product
                   : strcmp(key, "FileDescription") == 0 ? out.description
                                                         : nullptr;
    if (target) {
      // Values are cut to 198 characters, so each field takes at most 199 bytes with its
      // terminator.
      const size_t n = valueLength < 198 ? valueLength : 198;
      memcpy(target, value, n);
      target[n] = '\0';
    }
    at += keyLength + 1 + valueLength + 1;
  }
  return true;
}

}  // namespace plat
