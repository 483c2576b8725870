/*
 * Keeps the list of media roots and the function that fills it, both behind one mutex. Readers get
 * a copy, so they can walk it without holding the lock. An empty list is filled on request by the
 * registered builder, or by the two default roots.
 */
#include "app/win32any/media_roots.h"

#include "app/win32any/host_error.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::string> g_roots;
MediaRootsBuilder g_builder;

void addDefaultRoots()
{
  media_roots_add("/Internal Card");
  media_roots_add("/External Card");
}

}  // namespace

std::vector<std::string> media_roots()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return g_roots;
}

void media_roots_clear()
{
  std::lock_guard<std::mutex> lock(g_lock);
  g_roots.clear();
}

bool media_roots_add(const std::string& root)
{
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_roots.size() >= MEDIA_ROOTS_MAX || root.empty() || root.size() > 259) return false;
  g_roots.push_back(root);
  return true;
}

void media_roots_set_builder(MediaRootsBuilder builder)
{
  std::lock_guard<std::mutex> lock(g_lock);
  g_builder = std::move(builder);
}

void media_roots_build_if_empty()
{
  MediaRootsBuilder builder;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_roots.empty()) return;
    // Copied so that it runs after the lock is released: filling goes through media_roots_add,
    // which takes this same non-recursive mutex and would deadlock.
    builder = g_builder;
  }
  const cLastErrorKeeper keeper;
  if (builder) {
    builder();
  } else {
    addDefaultRoots();
  }
}
