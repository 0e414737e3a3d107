/*
 * Checks the pointer array, the fixed-size value array and the string-keyed pointer map. Probe
 * subclasses read the protected capacity, bucket count and bucket chains, so growth and hashing
 * are checked directly. P turns small integers into pointer values that serve only as tags and are
 * never dereferenced. The arrays go through add, insert, remove, resize and copy, and the map
 * through insert, set, find, remove, resize and enumeration by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/StdPtrArray.h"
#include "foundation/StdStringPtrMap.h"

using SkyvaneLib::CStdPtrArray;
using SkyvaneLib::CStdStringPtrMap;
using SkyvaneLib::CStdValArray;

namespace {

struct PtrArrayProbe : CStdPtrArray {
  using CStdPtrArray::CStdPtrArray;
  int Capacity() const { return m_nAllocated; }
};

struct ValArrayProbe : CStdValArray {
  using CStdValArray::CStdValArray;
  int Capacity() const { return m_nAllocated; }
};

struct MapProbe : CStdStringPtrMap {
  using CStdStringPtrMap::CStdStringPtrMap;
  int Buckets() const { return m_nBuckets; }
  // The bucket whose chain holds the key, or -1.
  int BucketOf(const char* key) const {
    for (int b = 0; b < m_nBuckets; ++b) {
      for (TITEM* item = m_aT[b]; item != nullptr; item = item->pNext) {
        if (item->Key == key) return b;
      }
    }
    return -1;
  }
};

void* P(intptr_t n) { return reinterpret_cast<void*>(n); }

std::vector<intptr_t> Contents(const CStdPtrArray& a) {
  std::vector<intptr_t> out;
  for (int i = 0; i < a.GetSize(); ++i) out.push_back(reinterpret_cast<intptr_t>(a.GetAt(i)));
  return out;
}

}  // namespace

TEST(StdPtrArray, CapacityGrowsToElevenThenDoublesWhenTheCountReachesIt) {
  PtrArrayProbe a;
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
  std::vector<int> capacities;
  // After each Add the count stays below the capacity: the block doubles as soon as an Add would
  // fill it. So 10 elements fit in 11 slots, and the 11th moves the array to 22.
  for (int i = 1; i <= 45; ++i) {
    ASSERT_TRUE(a.Add(P(i)));
    capacities.push_back(a.Capacity());
  }
  // After n adds: 11 up to 10 elements, 22 from the 11th, 44 from the 22nd, 88 from the 44th.
  EXPECT_EQ(capacities[0], 11);
  EXPECT_EQ(capacities[9], 11);
  EXPECT_EQ(capacities[10], 22);
  EXPECT_EQ(capacities[20], 22);
  EXPECT_EQ(capacities[21], 44);
  EXPECT_EQ(capacities[43], 88);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(a[i], P(i + 1));

  // A capacity given at construction is used as it stands. 4 slots hold three elements, and the
  // fourth Add doubles the block to 8.
  PtrArrayProbe pre(4);
  EXPECT_EQ(pre.Capacity(), 4);
  for (int i = 0; i < 3; ++i) pre.Add(P(i));
  EXPECT_EQ(pre.Capacity(), 4);
  pre.Add(P(3));
  EXPECT_EQ(pre.Capacity(), 8);
}

TEST(StdPtrArray, EmptyFreesTheBlockAndResizeFillsWithNull) {
  PtrArrayProbe a;
  for (int i = 0; i < 15; ++i) a.Add(P(i));
  a.Empty();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
  a.Add(P(1));
  EXPECT_EQ(a.Capacity(), 11);

  // Resize sets both the count and the capacity to 3 and fills the new slots with null, which
  // leaves the block full.
  a.Resize(3);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.Capacity(), 3);
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{0, 0, 0}));
  a.Add(P(9));  // full after Resize: grows on the next element
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{0, 0, 0, 9}));
  a.Resize(0);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(StdPtrArray, InsertRemoveSetAndFind) {
  CStdPtrArray a;
  a.Add(P(1));
  a.Add(P(3));
  EXPECT_TRUE(a.InsertAt(1, P(2)));
  EXPECT_TRUE(a.InsertAt(0, P(0)));
  // Valid insert positions run from 0 to the count. 4 equals the count of four and appends, while
  // 6 (past the new count of five) and -1 are refused.
  EXPECT_TRUE(a.InsertAt(4, P(4)));  // at the count: appends
  EXPECT_FALSE(a.InsertAt(6, P(9)));
  EXPECT_FALSE(a.InsertAt(-1, P(9)));
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{0, 1, 2, 3, 4}));

  EXPECT_TRUE(a.Remove(0));
  EXPECT_TRUE(a.Remove(3));
  EXPECT_FALSE(a.Remove(3));
  EXPECT_FALSE(a.Remove(-1));
  EXPECT_EQ(Contents(a), (std::vector<intptr_t>{1, 2, 3}));

  EXPECT_TRUE(a.SetAt(2, P(7)));
  EXPECT_FALSE(a.SetAt(3, P(7)));
  EXPECT_EQ(a.Find(P(7)), 2);
  EXPECT_EQ(a.Find(P(42)), -1);
  EXPECT_EQ(a.GetAt(3), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);

  // Inserting into a full block grows it first.
  CStdPtrArray full(2);
  full.Add(P(1));
  EXPECT_TRUE(full.InsertAt(0, P(0)));
  EXPECT_TRUE(full.InsertAt(1, P(5)));
  EXPECT_EQ(Contents(full), (std::vector<intptr_t>{0, 5, 1}));
}

TEST(StdPtrArray, CopiesAreIndependent) {
  CStdPtrArray a;
  for (int i = 0; i < 20; ++i) a.Add(P(i));
  // The copy constructor and assignment each give the destination its own block, so emptying the
  // source leaves both copies whole.
  CStdPtrArray b(a);
  CStdPtrArray c;
  c.Add(P(99));
  c = a;
  a.Empty();
  EXPECT_EQ(b.GetSize(), 20);
  EXPECT_EQ(c.GetSize(), 20);
  EXPECT_EQ(c.GetAt(19), P(19));
  EXPECT_NE(b.GetData(), c.GetData());
}

TEST(StdValArray, EmptyKeepsTheBlockAndValuesAreCopied) {
  struct Pair {
    int a;
    double b;
  };
  ValArrayProbe v(sizeof(Pair));
  for (int i = 0; i < 11; ++i) {
    Pair p{i, i * 0.5};
    ASSERT_TRUE(v.Add(&p));
  }
  EXPECT_EQ(v.Capacity(), 22);
  EXPECT_EQ(static_cast<Pair*>(v.GetAt(10))->a, 10);
  EXPECT_EQ(static_cast<Pair*>(v[3])->b, 1.5);
  EXPECT_EQ(v.GetAt(11), nullptr);

  void* block = v.GetData();
  // Unlike the pointer array, Empty on the value array keeps its 22-slot block, and the next Add
  // reuses it at the same address.
  v.Empty();
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.Capacity(), 22);
  EXPECT_EQ(v.GetData(), block);
  Pair p{7, 7.0};
  v.Add(&p);
  EXPECT_EQ(v.Capacity(), 22);
  EXPECT_EQ(v.GetData(), block);

  ValArrayProbe pre(sizeof(int), 3);
  EXPECT_EQ(pre.Capacity(), 3);
}

TEST(StdValArray, RemoveAndAddOfItsOwnElement) {
  CStdValArray v(sizeof(int));
  for (int i = 0; i < 10; ++i) v.Add(&i);  // 10 elements: the next one grows the block
  // The source pointer lies inside the block that this 11th Add grows, yet the value 4 must still
  // arrive intact.
  EXPECT_TRUE(v.Add(v.GetAt(4)));
  EXPECT_EQ(*static_cast<int*>(v.GetAt(10)), 4);
  EXPECT_TRUE(v.Remove(0));
  EXPECT_FALSE(v.Remove(10));
  EXPECT_FALSE(v.Remove(-1));
  ASSERT_EQ(v.GetSize(), 10);
  EXPECT_EQ(*static_cast<int*>(v.GetAt(0)), 1);
  EXPECT_EQ(*static_cast<int*>(v.GetAt(9)), 4);

  CStdValArray copy(v);
  v.Empty();
  EXPECT_EQ(copy.GetSize(), 10);
  EXPECT_EQ(*static_cast<int*>(copy.GetAt(8)), 9);
}

TEST(StdStringPtrMap, BucketCountsAndOneByteHash) {
  struct Case {
    int constructed;
    int resized;  // -1: not resized
    int buckets;
    int bucketOfE9;
  };
  // The hash of "\xE9" is its signed byte value -23 taken as unsigned, 2^32 - 23.
  const Case cases[] = {{83, -1, 83, 54}, {5, -1, 16, 9}, {83, 5, 5, 3}, {-4, -1, 16, 9}};
  for (const Case& c : cases) {
    MapProbe m(c.constructed);
    if (c.resized >= 0) m.Resize(c.resized);
    EXPECT_EQ(m.Buckets(), c.buckets);
    EXPECT_TRUE(m.Insert("\xE9", P(1)));
    EXPECT_EQ(m.BucketOf("\xE9"), c.bucketOfE9) << c.buckets;
    EXPECT_EQ(m.Find("\xE9"), P(1));
  }
  EXPECT_EQ(MapProbe().Buckets(), 83);
}

TEST(StdStringPtrMap, InsertSetFindRemove) {
  CStdStringPtrMap m;
  EXPECT_TRUE(m.Insert("alpha", P(1)));
  EXPECT_FALSE(m.Insert("alpha", P(2)));
  EXPECT_EQ(m.Find("alpha"), P(1));
  EXPECT_EQ(m.Find("Alpha"), nullptr);  // exact bytes
  EXPECT_EQ(m.Find("missing"), nullptr);

  // Set replaces an existing value and returns the old one, or adds the key and returns null.
  EXPECT_EQ(m.Set("alpha", P(3)), P(1));
  EXPECT_EQ(m.Find("alpha"), P(3));
  EXPECT_EQ(m.Set("beta", P(4)), nullptr);
  EXPECT_EQ(m.Find("beta"), P(4));
  EXPECT_EQ(m.GetSize(), 2);

  EXPECT_TRUE(m.Remove("alpha"));
  EXPECT_FALSE(m.Remove("alpha"));
  EXPECT_EQ(m.Find("alpha"), nullptr);
  EXPECT_EQ(m.GetSize(), 1);

  // The map owns its key copies.
  std::string key = "gamma";
  m.Insert(key.c_str(), P(5));
  key = "zzzzz";
  EXPECT_EQ(m.Find("gamma"), P(5));
}

TEST(StdStringPtrMap, NullValueIsShadowedByALaterInsert) {
  CStdStringPtrMap m;
  // A key stored with a null value does not block this Insert, so the same key now has two nodes.
  EXPECT_TRUE(m.Insert("k", nullptr));
  EXPECT_TRUE(m.Insert("k", P(1)));
  EXPECT_EQ(m.GetSize(), 2);
  EXPECT_EQ(m.Find("k"), P(1));
  EXPECT_TRUE(m.Remove("k"));  // the newer node goes first
  EXPECT_EQ(m.GetSize(), 1);
  EXPECT_EQ(m.Find("k"), nullptr);
  EXPECT_TRUE(m.Remove("k"));
  EXPECT_EQ(m.GetSize(), 0);
}

TEST(StdStringPtrMap, EnumerationRunsFromTheLastBucketNewestFirst) {
  CStdStringPtrMap m(16);
  // Buckets of 16: a 1, b 2, ab 3, ba 3, key 9, x 8.
  for (const char* key : {"a", "b", "ab", "ba", "key", "x"}) m.Insert(key, P(1));
  std::vector<std::string> order;
  for (int i = 0; i < m.GetSize(); ++i) order.push_back(m.GetAt(i));
  // GetAt counts buckets from the highest down and each chain from its newest node. So "ba",
  // inserted after "ab" into bucket 3, comes before it.
  EXPECT_EQ(order, (std::vector<std::string>{"key", "x", "ba", "ab", "b", "a"}));
  EXPECT_STREQ(m[2], "ba");
  EXPECT_EQ(m.GetAt(6), nullptr);
  EXPECT_EQ(m.GetAt(-1), nullptr);

  CStdStringPtrMap copy(m);
  m.Resize(16);
  EXPECT_EQ(copy.GetSize(), 6);
  EXPECT_STREQ(copy.GetAt(2), "ba");
}

TEST(StdStringPtrMap, WithoutBucketsStoresNothing) {
  CStdStringPtrMap m;
  m.Insert("a", P(1));
  // Resize(0) drops the contents. With no buckets, Insert and Remove fail, Find and GetAt give
  // null, and Set hands back the value it was given without storing it.
  m.Resize(0);
  EXPECT_EQ(m.GetSize(), 0);
  EXPECT_EQ(m.Find("a"), nullptr);
  EXPECT_FALSE(m.Insert("a", P(1)));
  EXPECT_FALSE(m.Remove("a"));
  EXPECT_EQ(m.Set("a", P(7)), P(7));
  EXPECT_EQ(m.GetAt(0), nullptr);
  m.Resize(-3);
  EXPECT_EQ(m.Find("a"), nullptr);
}
