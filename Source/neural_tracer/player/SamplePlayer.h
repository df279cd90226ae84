#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Tavrin
{

template <typename T>
class SamplePlayer;

// One sample buffer and the region of it that plays, once or in a loop. The region is kept
// valid after every change: 0 <= start < count, start <= end <= count - 1, and the play
// position within start .. end + 1 (end + 1: played to the end).
template <>
class SamplePlayer<double>
{
public:
    SamplePlayer() = default;
    virtual ~SamplePlayer() { std::free (data); }

    SamplePlayer (const SamplePlayer&) = delete;
    SamplePlayer& operator= (const SamplePlayer&) = delete;

    // Resizes the buffer to n samples (new samples 0). False, with nothing changed, when the
    // memory cannot be had.
    bool resize (int n)
    {
        if (n < 0)
            n = 0;
        if (n == count)
            return true;
        if (n == 0)
        {
            std::free (data);
            data = nullptr;
        }
        else
        {
            auto* grown = static_cast<double*> (std::realloc (data, static_cast<std::size_t> (n) * sizeof (double)));
            if (grown == nullptr)
                return false;
            data = grown;
            if (n > count)
                std::memset (data + count, 0, static_cast<std::size_t> (n - count) * sizeof (double));
        }
        count = n;
        applyRules();
        return true;
    }

    // Copies another player's buffer, region, position and loop flag.
    bool copyFrom (const SamplePlayer& other)
    {
        if (! resize (other.count))
            return false;
        if (count > 0)
            std::memcpy (data, other.data, static_cast<std::size_t> (count) * sizeof (double));
        start = other.start;
        end = other.end;
        position = other.position;
        loop = other.loop;
        applyRules();
        return true;
    }

    void setStart (int s)
    {
        start = s;
        applyRules();
    }
    void setEnd (int e)
    {
        end = e;
        applyRules();
    }
    void setPosition (int p)
    {
        position = p;
        applyRules();
    }
    void setLoop (bool shouldLoop) noexcept { loop = shouldLoop; }

    // Past the region's end: wrapped into the region when looping, else pinned to end + 1.
    void wrapPosition() noexcept
    {
        if (position <= end)
            return;
        if (loop)
            position = start + (position - start) % (end - start + 1);
        else
            position = end + 1;
    }

    // The next n samples of the region; silence past its end without loop.
    void read (double* out, int n) noexcept
    {
        if (n <= 0)
            return;
        if (count == 0 || data == nullptr)
        {
            std::memset (out, 0, static_cast<std::size_t> (n) * sizeof (double));
            return;
        }
        if (position + n <= end)
        {
            std::memcpy (out, data + position, static_cast<std::size_t> (n) * sizeof (double));
            position += n;
            return;
        }
        int k = end - position + 1;
        if (k < 0)
            k = 0;
        if (k > 0)
            std::memcpy (out, data + position, static_cast<std::size_t> (k) * sizeof (double));
        int left = n - k;
        out += k;
        if (! loop)
        {
            if (left > 0)
                std::memset (out, 0, static_cast<std::size_t> (left) * sizeof (double));
            position = end + 1;
            return;
        }
        const int length = end - start + 1;
        while (left > 0)
        {
            const int piece = left < length ? left : length;
            std::memcpy (out, data + start, static_cast<std::size_t> (piece) * sizeof (double));
            out += piece;
            left -= piece;
        }
        position = start + (n - k) % length;
    }

    double* getData() noexcept { return data; }
    const double* getData() const noexcept { return data; }
    int getCount() const noexcept { return count; }
    int getStart() const noexcept { return start; }
    int getEnd() const noexcept { return end; }
    int getPosition() const noexcept { return position; }
    bool isLooping() const noexcept { return loop; }

private:
    void applyRules() noexcept
    {
        if (end < start)
            end = start;
        if (end > count - 1)
            end = count > 0 ? count - 1 : 0;
        if (start < 0 || start > count - 1)
            start = 0;
        if (position > end + 1)
            position = end + 1;
        if (position < start)
            position = start;
    }

    double* data = nullptr;
    int32_t count = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t position = 0;
    bool loop = true;
};

} // namespace Tavrin
