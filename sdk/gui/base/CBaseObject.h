#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace vgui {

// Intrusive reference counting: a new object starts with one reference held by its creator.
class IReference
{
public:
	virtual ~IReference () = default;
	virtual void remember () = 0;
	virtual void forget () = 0;
};

class ReferenceCounted : public IReference
{
public:
	ReferenceCounted () = default;
	ReferenceCounted (const ReferenceCounted&) : nbReference (1) {}
	ReferenceCounted& operator= (const ReferenceCounted&) { return *this; }

	void remember () override { nbReference.fetch_add (1, std::memory_order_relaxed); }
	void forget () override
	{
		if (nbReference.fetch_sub (1, std::memory_order_acq_rel) == 1)
		{
			beforeDelete ();
			delete this;
		}
	}
	int32_t getNbReference () const { return nbReference.load (std::memory_order_relaxed); }

protected:
	virtual void beforeDelete () {}

private:
	std::atomic<int32_t> nbReference {1};
};

using IdStringPtr = const char*;

enum CMessageResult
{
	kMessageUnknown = 0,
	kMessageNotified = 1
};

// Base of the toolkit's shared objects. Messages are compared by address, not by text.
class CBaseObject : public ReferenceCounted
{
public:
	virtual CMessageResult notify (CBaseObject* sender, IdStringPtr message) { return kMessageUnknown; }
};

// Owning pointer to an intrusively counted object.
template <typename T>
class SharedPointer
{
public:
	SharedPointer () = default;
	SharedPointer (std::nullptr_t) {}
	// Takes a new reference.
	explicit SharedPointer (T* p) : ptr (p)
	{
		if (ptr)
			ptr->remember ();
	}
	// Adopts the reference the caller already holds.
	SharedPointer (T* p, bool remember) : ptr (p)
	{
		if (ptr && remember)
			ptr->remember ();
	}
	SharedPointer (const SharedPointer& o) : SharedPointer (o.ptr) {}
	SharedPointer (SharedPointer&& o) noexcept : ptr (std::exchange (o.ptr, nullptr)) {}
	template <typename U>
	SharedPointer (const SharedPointer<U>& o) : SharedPointer (static_cast<T*> (o.get ()))
	{}
	template <typename U>
	SharedPointer (SharedPointer<U>&& o) noexcept : ptr (o.release ())
	{}
	~SharedPointer ()
	{
		if (ptr)
			ptr->forget ();
	}

	SharedPointer& operator= (SharedPointer o) noexcept
	{
		std::swap (ptr, o.ptr);
		return *this;
	}
	SharedPointer& operator= (std::nullptr_t)
	{
		reset ();
		return *this;
	}

	T* get () const { return ptr; }
	T* operator->() const { return ptr; }
	T& operator* () const { return *ptr; }
	operator T* () const { return ptr; }

	void reset ()
	{
		if (auto* p = std::exchange (ptr, nullptr))
			p->forget ();
	}
	// Gives up ownership without releasing.
	T* release () { return std::exchange (ptr, nullptr); }

	template <typename U>
	SharedPointer<U> cast () const
	{
		return SharedPointer<U> (dynamic_cast<U*> (ptr));
	}

private:
	T* ptr {nullptr};
};

// Adopts an object whose creation reference the caller hands over.
template <typename T>
SharedPointer<T> owned (T* p)
{
	return SharedPointer<T> (p, false);
}

// Takes one more reference to an object someone else owns.
template <typename T>
SharedPointer<T> shared (T* p)
{
	return SharedPointer<T> (p, true);
}

template <typename T, typename... Args>
SharedPointer<T> makeOwned (Args&&... args)
{
	return owned (new T (std::forward<Args> (args)...));
}

} // namespace vgui
