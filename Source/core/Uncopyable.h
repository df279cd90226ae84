#pragma once

namespace Tavrin
{

// Base of classes that can be neither copy-constructed nor copy-assigned.
class Uncopyable
{
protected:
    Uncopyable() noexcept = default;
    ~Uncopyable() = default;

    Uncopyable (const Uncopyable&) = delete;
    Uncopyable& operator= (const Uncopyable&) = delete;
};

} // namespace Tavrin
