/*
 * Lets a list that computes its elements on access be used in range-for loops and with
 * random-access algorithms. A list class derives from the base below, passing itself as the
 * template argument, and supplies size() and operator[]; begin() and end() then hand out iterators
 * that hold a pointer to the list and an index. Nothing is stored per element, so each dereference
 * calls the list's operator[] again and returns a fresh value.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>

namespace corvale {

// A read-only iterator over a list whose elements are made on access (`list[i]` returns a value).
template <class List, class Value>
class IndexIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using reference = Value;
    using pointer = void;

    // Holds no list, so it may be assigned or compared but not dereferenced.
    IndexIterator() = default;
    IndexIterator(const List* list, std::size_t index) : list_(list), index_(index) {}

    Value operator*() const { return (*list_)[index_]; }
    // A negative n wraps to a huge unsigned value, and the addition wraps back: index 5 with n =
    // -2 reads element 3.
    Value operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
    IndexIterator& operator++() { ++index_; return *this; }
    IndexIterator operator++(int) { IndexIterator old = *this; ++index_; return old; }
    IndexIterator& operator--() { --index_; return *this; }
    IndexIterator operator--(int) { IndexIterator old = *this; --index_; return old; }
    IndexIterator& operator+=(difference_type n) { index_ += static_cast<std::size_t>(n); return *this; }
    IndexIterator& operator-=(difference_type n) { index_ -= static_cast<std::size_t>(n); return *this; }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    // Converts before subtracting so the distance can be negative: index 2 minus index 5 gives -3.
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    // Compares positions only, so both iterators must come from the same list for the answer to
    // mean anything.
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.index_ == b.index_; }
    friend std::strong_ordering operator<=>(const IndexIterator& a, const IndexIterator& b) {
        return a.index_ <=> b.index_;
    }

private:
    // Not owned: the list must outlive the iterator and stay at the same address.
    const List* list_ = nullptr;
    std::size_t index_ = 0;
};

// What makes a list whose elements are made on access read like a const std::vector<Value>:
// `List` derives from this and gives size() and operator[].
template <class List, class Value>
class IndexedList {
public:
    using value_type = Value;
    using const_iterator = IndexIterator<List, Value>;
    using iterator = const_iterator;

    bool empty() const { return list().size() == 0; }
    const_iterator begin() const { return {&list(), 0}; }
    const_iterator end() const { return {&list(), list().size()}; }

private:
    // Valid only when List is the class that derives from this base; the cast is not checked at
    // run time.
    const List& list() const { return static_cast<const List&>(*this); }
};

}  // namespace corvale
