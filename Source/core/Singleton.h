#pragma once

namespace Tavrin
{

// Base of classes with exactly one instance: a function-local static built on first
// use (thread-safe initialisation) and reached through the class.
//   class MyComparator : public AbstractComparator<int>, public Singleton<MyComparator> { ... };
//   MyComparator::getInstance()
template <class T>
class Singleton
{
public:
    static T& getInstance()
    {
        static T instance;
        return instance;
    }

    Singleton (const Singleton&) = delete;
    Singleton& operator= (const Singleton&) = delete;

protected:
    Singleton() noexcept = default;
    ~Singleton() = default;
};

} // namespace Tavrin
