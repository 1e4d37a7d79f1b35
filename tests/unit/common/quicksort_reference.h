// The descending quicksort written literally, with its recursion, as the
// reference that the fast quickSortDescending must match entry for entry.
// Only for tests: it is quadratic on runs of equal keys and recurses deeply.
#ifndef COMMON_QUICKSORT_REFERENCE_H
#define COMMON_QUICKSORT_REFERENCE_H

#include <cstdint>

template <class T, class KeyFn>
void quickSortDescendingReference(T *list, int32_t left, int32_t right, KeyFn key) {
  for (;;) {
    T pivot = list[left];
    int32_t i = left, j = right;
    while (i < j) {
      while (key(pivot) > key(list[j]) && i < j) j = j - 1;
      if (i != j) {
        list[i] = list[j];
        i = i + 1;
      }
      while (key(list[i]) >= key(pivot) && i < j) i = i + 1;
      if (i != j) {
        list[j] = list[i];
        j = j - 1;
      }
    }
    list[i] = pivot;
    if (left < i) quickSortDescendingReference(list, left, i - 1, key);
    if (right > i)
      left = i + 1;
    else
      return;
  }
}

#endif
