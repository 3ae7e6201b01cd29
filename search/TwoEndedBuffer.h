#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace trasa {

// A sequence of trivially copyable elements that grows at both ends in amortised constant time per
// element: the elements lie at the end of a vector, with free room before them.
template <typename T> class TwoEndedBuffer {
public:
    const T* begin() const { return m_items.data() + m_first; }
    const T* end() const { return m_items.data() + m_items.size(); }
    T* begin() { return m_items.data() + m_first; }
    T* end() { return m_items.data() + m_items.size(); }
    const T* data() const { return begin(); }
    size_t size() const { return m_items.size() - m_first; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_t i) const { return m_items[m_first + i]; }
    const T& front() const { return m_items[m_first]; }

    void clear()
    {
        m_items.clear();
        m_first = 0;
    }
    void push_back(const T& item) { m_items.push_back(item); }
    void append(const T* first, const T* last) { m_items.insert(m_items.end(), first, last); }
    void prepend(const T* first, const T* last)
    {
        const size_t count = size_t(last - first);
        if (count > m_first) {
            // Room before the elements for as many as the buffer will then hold, so that prepending costs
            // each element once on average.
            const size_t room = 2 * (count + size());
            std::vector<T> items(room + size());
            std::copy(begin(), end(), items.begin() + std::ptrdiff_t(room));
            m_items.swap(items);
            m_first = room;
        }
        m_first -= count;
        std::copy(first, last, m_items.begin() + std::ptrdiff_t(m_first));
    }

private:
    std::vector<T> m_items;
    size_t m_first = 0; // the first element's index in m_items
};

} // namespace trasa
