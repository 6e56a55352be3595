/*
 * Records inverse calls in groups and plays them back. Registrations collect in one open group;
 * when its outermost level closes, the group goes to the undo stack, or to the redo stack while an
 * undo is running. Undo and redo share runGroup, which opens a fresh group around the calls it
 * runs, so what they register becomes the opposite step. A group that a registration opened by
 * itself closes at the end of the main queue's turn. An explicit group needs its matching end
 * call, and undo or redo throws while one is open.
 */
#include "platform/UndoManager.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace vx {

UndoManager::UndoManager() {
    // The observer captures `this`, so the destructor has to remove it by the number kept here;
    // otherwise a later turn end would call into a destroyed manager.
    turnObserver_ = MainQueue::addTurnEndObserver([this] { closeAutomaticGroup(); });
}

UndoManager::~UndoManager() { MainQueue::removeTurnEndObserver(turnObserver_); }

void UndoManager::registerAction(const void* target, Block run) {
    if (disabled_ > 0) return;
    // At level 0 the registration opens a group itself, and the flag lets the turn end close it.
    // During undo or redo the level is already 1, so the call joins runGroup's group.
    if (level_ == 0) {
        openGroup();
        automaticGroupOpen_ = true;
    }
    // A change made by the user, not by undo or redo, ends the redo history.
    if (!undoing_ && !redoing_ && !redoStack_.empty()) redoStack_.clear();
    open_.actions.push_back({target, std::move(run)});
}

void UndoManager::openGroup() {
    if (level_ == 0) open_ = Group{};
    ++level_;
}

void UndoManager::closeGroup() {
    if (level_ == 0) throw std::logic_error("endUndoGrouping without beginUndoGrouping");
    // Nested groups share open_, so begin, begin, end, end stores one step, at the last end.
    if (--level_ > 0) return;
    automaticGroupOpen_ = false;
    Group group = std::move(open_);
    open_ = Group{};
    if (group.actions.empty()) return;
    // While undoing, the inverse calls being recorded are the redo of that step.
    auto& stack = undoing_ ? redoStack_ : undoStack_;
    stack.push_back(std::move(group));
    trim(stack);
    // runGroup posts its own notifications once the whole step has run.
    if (undoing_ || redoing_) return;
    NotificationCenter::defaultCenter().post(DidCloseUndoGroupNotification, this);
    postCheckpoint();
}

void UndoManager::beginUndoGrouping() { openGroup(); }

void UndoManager::endUndoGrouping() { closeGroup(); }

void UndoManager::closeAutomaticGroup() {
    // At level 2 an explicit group still stands inside the automatic one, which then stays open
    // until a later turn end.
    if (automaticGroupOpen_ && level_ == 1) closeGroup();
}

void UndoManager::trim(std::deque<Group>& stack) {
    if (levels_ <= 0) return;
    while (stack.size() > std::size_t(levels_)) stack.pop_front();
}

bool UndoManager::canUndo() const {
    return !undoStack_.empty() || (level_ == 1 && automaticGroupOpen_ && !open_.actions.empty());
}

bool UndoManager::canRedo() const { return !redoStack_.empty(); }

void UndoManager::runGroup(std::deque<Group>& from, bool undoing) {
    // Must come before the empty check: changes registered earlier in this turn become a step here
    // and can be undone at once.
    closeAutomaticGroup();
    if (level_ != 0) throw std::logic_error("undo or redo inside an open undo group");
    if (from.empty()) return;
    Group group = std::move(from.back());
    from.pop_back();

    (undoing ? undoing_ : redoing_) = true;
    openGroup();
    open_.name = group.name;
    // Newest first: after changes A then B, B is reversed before A, so each inverse meets the
    // state its change left.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) it->run();
    closeGroup();
    (undoing ? undoing_ : redoing_) = false;
    NotificationCenter::defaultCenter().post(undoing ? DidUndoChangeNotification : DidRedoChangeNotification, this);
    postCheckpoint();
}

void UndoManager::undo() { runGroup(undoStack_, true); }

void UndoManager::redo() { runGroup(redoStack_, false); }

void UndoManager::setActionName(std::string name) {
    if (level_ > 0)
        open_.name = std::move(name);
    else if (!undoStack_.empty())
        undoStack_.back().name = std::move(name);
}

std::string UndoManager::undoActionName() const {
    if (level_ > 0 && automaticGroupOpen_ && !open_.actions.empty()) return open_.name;
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const {
    return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

void UndoManager::setLevelsOfUndo(int levels) {
    levels_ = std::max(levels, 0);
    trim(undoStack_);
    trim(redoStack_);
}

void UndoManager::enableUndoRegistration() {
    if (disabled_ == 0) throw std::logic_error("enableUndoRegistration without a matching disable");
    --disabled_;
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    open_ = Group{};
    level_ = 0;
    automaticGroupOpen_ = false;
    postCheckpoint();
}

void UndoManager::removeAllActionsWithTarget(const void* target) {
    auto strip = [target](Group& g) {
        std::erase_if(g.actions, [target](const Action& a) { return a.target == target; });
    };
    strip(open_);
    for (auto* stack : {&undoStack_, &redoStack_}) {
        for (auto& g : *stack) strip(g);
        // A group without actions would be an undo step that does nothing. open_ may stay empty,
        // since closeGroup drops an empty group.
        std::erase_if(*stack, [](const Group& g) { return g.actions.empty(); });
    }
    postCheckpoint();
}

void UndoManager::postCheckpoint() { NotificationCenter::defaultCenter().post(CheckpointNotification, this); }

namespace {
std::function<UndoManager*()>& provider() {
    static std::function<UndoManager*()> p;
    return p;
}
}  // namespace

UndoManager* currentUndoManager() {
    auto& p = provider();
    return p ? p() : nullptr;
}

void setCurrentUndoManagerProvider(std::function<UndoManager*()> p) { provider() = std::move(p); }

}  // namespace vx
