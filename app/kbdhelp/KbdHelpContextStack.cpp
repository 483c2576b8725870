/*
 * Keeps the help contexts of running modes and menus in one locked stack, the newest at the back.
 * Guards reach it through the hooks installed at the end, which look up the single instance on
 * each call. Pushes and pops log the new depth while still holding the lock, so the logged depth
 * matches the change.
 */
#include "app/kbdhelp/KbdHelpContextStack.h"

#include "app/hooks/help_context.h"
#include "app/log/sdlog.h"
#include "sound/phrase/cComplexPhrase.h"

#include <iterator>

KbdHelpContextStack& KbdHelpContextStack::getInstance()
{
  static KbdHelpContextStack instance;
  return instance;
}

void KbdHelpContextStack::push(const char* contextId, const char* owner)
{
  const std::string context = contextId != nullptr ? contextId : "";
  std::lock_guard<std::mutex> guard(m_lock);
  m_stack.push_back({owner != nullptr ? owner : "", context});
  sdlog_message("%s: %s(%s), stack depth %u", "KbdHelpContextStack::push",
                m_stack.back().owner.c_str(), context.c_str(), unsigned(m_stack.size()));
  sdlog_message("CONTEXT KBD HELP %s", context.c_str());
}

void KbdHelpContextStack::pop(const char* owner)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // The end iterator stands for "nothing to remove" until an element is found.
  auto it = m_stack.end();
  if (owner == nullptr) {
    if (!m_stack.empty()) --it;
  } else {
    // Guards nest, so the owner's element is normally on top; another thread's push may lie
    // above it.
    for (auto candidate = m_stack.rbegin(); candidate != m_stack.rend(); ++candidate) {
      if (candidate->owner == owner) {
        // A reverse iterator's base lies one past its element: with nav_play below editor, popping
        // nav_play finds a base at editor, and prev steps back to nav_play.
        it = std::prev(candidate.base());
        break;
      }
    }
  }
  if (it == m_stack.end()) return;
  // Copied because erase destroys the element that the log line names.
  const KbdHelpContext removed = *it;
  m_stack.erase(it);
  sdlog_message("%s (%s, %s), stack depth %u", "KbdHelpContextStack::pop", removed.owner.c_str(),
                removed.contextId.c_str(), unsigned(m_stack.size()));
}

std::string KbdHelpContextStack::topContext() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stack.empty() ? std::string(kCtxStandbyMode) : m_stack.back().contextId;
}

size_t KbdHelpContextStack::depth() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stack.size();
}

void kbdhelp_install_context_hooks()
{
  HelpContextHooks hooks;
  hooks.push = [](const char* context, const char* owner) {
    KbdHelpContextStack::getInstance().push(context, owner);
  };
  hooks.pop = [](const char* owner) { KbdHelpContextStack::getInstance().pop(owner); };
  help_context_hooks().install(std::move(hooks));
}
