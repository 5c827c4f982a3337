#pragma once
// An array of a pass's results per position or per point, read like a std::vector.
//
// Its values live either in its own vector or in a block that its owner (the market system)
// holds for all such arrays at once: one block that the system maps on huge pages costs a
// fresh process a handful of page faults where a dozen separate vectors cost one per 4 KiB.
// Anything that changes its length (a test or a portfolio filling a curve its own way) first
// takes the values into its own vector, so the block is never written past and a copy never
// shares values with the array it was copied from.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

template <class T>
class WorkArray {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  WorkArray() = default;
  WorkArray(const WorkArray& other) : m_own(other.begin(), other.end()) { Sync(); }
  WorkArray(WorkArray&& other) noexcept { Take(std::move(other)); }
  WorkArray& operator=(const WorkArray& other) {
    if (this != &other) Assign(std::vector<T>(other.begin(), other.end()));
    return *this;
  }
  WorkArray& operator=(WorkArray&& other) noexcept {
    if (this != &other) Take(std::move(other));
    return *this;
  }
  WorkArray& operator=(std::vector<T> values) {
    Assign(std::move(values));
    return *this;
  }
  WorkArray& operator=(std::initializer_list<T> values) {
    Assign(std::vector<T>(values));
    return *this;
  }

  // `n` values at `values`, memory the caller keeps alive and leaves alone until Release.
  void Borrow(T* values, std::size_t n) {
    std::vector<T>().swap(m_own);
    m_data = values;
    m_size = n;
    m_borrowed = true;
  }
  // Empty, and nothing held from a block or of its own.
  void Release() {
    std::vector<T>().swap(m_own);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = false;
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }
  T& front() { return m_data[0]; }
  const T& front() const { return m_data[0]; }
  T& back() { return m_data[m_size - 1]; }
  const T& back() const { return m_data[m_size - 1]; }

  void clear() {
    Own().clear();
    Sync();
  }
  void push_back(const T& value) {
    Own().push_back(value);
    Sync();
  }
  void resize(std::size_t n) {
    Own().resize(n);
    Sync();
  }
  void resize(std::size_t n, const T& value) {
    Own().resize(n, value);
    Sync();
  }
  void assign(std::size_t n, const T& value) {
    Own().assign(n, value);
    Sync();
  }
  template <class It>
  void assign(It first, It last) {
    Assign(std::vector<T>(first, last));
  }

 private:
  std::vector<T>& Own() {
    if (m_borrowed) {
      std::vector<T> copy(m_data, m_data + m_size);
      m_own.swap(copy);
      m_borrowed = false;
    }
    return m_own;
  }
  void Sync() {
    m_data = m_own.data();
    m_size = m_own.size();
  }
  void Assign(std::vector<T> values) {
    m_own.swap(values);
    m_borrowed = false;
    Sync();
  }
  // A borrowed array moved elsewhere keeps no pointer into its owner's block: it copies.
  void Take(WorkArray&& other) {
    if (other.m_borrowed) {
      Assign(std::vector<T>(other.begin(), other.end()));
    } else {
      Assign(std::move(other.m_own));
    }
    other.Release();
  }

  friend bool operator==(const WorkArray& a, const WorkArray& b) { return Equal(a, b); }
  friend bool operator==(const WorkArray& a, const std::vector<T>& b) { return Equal(a, b); }
  friend bool operator==(const std::vector<T>& a, const WorkArray& b) { return Equal(a, b); }
  friend bool operator!=(const WorkArray& a, const WorkArray& b) { return !Equal(a, b); }
  friend bool operator!=(const WorkArray& a, const std::vector<T>& b) { return !Equal(a, b); }
  friend bool operator!=(const std::vector<T>& a, const WorkArray& b) { return !Equal(a, b); }
  template <class A, class B>
  static bool Equal(const A& a, const B& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  std::vector<T> m_own;
  T* m_data = nullptr;
  std::size_t m_size = 0;
  bool m_borrowed = false;
};
