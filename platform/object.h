// The base of every platform object, and the owner chain that frees a window's parts with it.
#pragma once

#include <functional>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A click or creation event; `sender` is the object that notifies.
using TNotifyEvent = std::function<void(TObject* sender)>;

// An object owned by another: the owner destroys what it owns, the last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }

 protected:
  // Destroys every owned component now, the last created first.
  void DestroyComponents();

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};
