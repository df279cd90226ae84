#include "core/threads/CriticalSection.h"

namespace Tavrin
{

CriticalSection::CriticalSection() noexcept { pthread_mutex_init (&mutex, nullptr); }
CriticalSection::~CriticalSection() { pthread_mutex_destroy (&mutex); }

void CriticalSection::lock() noexcept { pthread_mutex_lock (&mutex); }
bool CriticalSection::tryLock() noexcept { return pthread_mutex_trylock (&mutex) == 0; }
void CriticalSection::unlock() noexcept { pthread_mutex_unlock (&mutex); }

} // namespace Tavrin
