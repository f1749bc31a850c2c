#pragma once

// BList: an ordered array of untyped pointers that grows in steps of the
// allocation size given at construction. It never owns or deletes the items.
// Not thread-safe.

#include <SupportDefs.h>

class BList {
public:
	explicit BList(int32 blockSize = 20);
	BList(const BList& other);
	~BList();

	BList& operator=(const BList& other);

	bool AddItem(void* item);
	bool AddItem(void* item, int32 index);
	bool AddList(const BList* list);
	bool AddList(const BList* list, int32 index);
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count);
	bool ReplaceItem(int32 index, void* item);
	void MakeEmpty();

	bool SwapItems(int32 indexA, int32 indexB);
	bool MoveItem(int32 fromIndex, int32 toIndex);
	// Sorts with a qsort-style comparison of two `item` addresses (void**).
	void SortItems(int (*compare)(const void*, const void*));

	void* ItemAt(int32 index) const;
	void* FirstItem() const;
	void* LastItem() const;
	void* Items() const { return fItems; }
	int32 IndexOf(void* item) const;
	bool HasItem(void* item) const { return IndexOf(item) >= 0; }
	int32 CountItems() const { return fCount; }
	bool IsEmpty() const { return fCount == 0; }

	// Calls `function(item)` for each item in order until it returns true.
	void DoForEach(bool (*function)(void* item));
	void DoForEach(bool (*function)(void* item, void* argument), void* argument);

	int32 AllocationStep() const { return fBlockSize; }
	int32 Capacity() const { return fCapacity; }

private:
	bool _Reserve(int32 count);

	void** fItems = nullptr;
	int32 fCount = 0;
	int32 fCapacity = 0;
	int32 fBlockSize;
};
