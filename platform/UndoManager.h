#pragma once
// Undo as the document keeps it: every registration is the inverse call of a
// change, held with a weak link to its target. Everything registered within
// one main-loop turn is one step; registrations made while undoing go to the
// redo stack and vice versa, so undo and redo alternate through the same call.
// Main thread only.

#include "platform/DispatchQueue.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class UndoManager {
public:
    // Posted (object: the manager) whenever what can be undone or redone may have changed.
    static constexpr const char* CheckpointNotification = "UndoManagerCheckpointNotification";
    // Posted (object: the manager) for what a document counts as changes: a
    // step recorded (its group closed, neither undoing nor redoing), a step
    // undone, a step redone.
    static constexpr const char* DidCloseUndoGroupNotification = "UndoManagerDidCloseUndoGroupNotification";
    static constexpr const char* DidUndoChangeNotification = "UndoManagerDidUndoChangeNotification";
    static constexpr const char* DidRedoChangeNotification = "UndoManagerDidRedoChangeNotification";

    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // The inverse call on a target that the manager does not keep alive: when the
    // target is gone by the time of undo, the call is skipped.
    template <class T>
    void registerUndo(const std::shared_ptr<T>& target, std::function<void(T&)> action) {
        std::weak_ptr<T> weak = target;
        registerAction(target.get(), [weak, action = std::move(action)] {
            if (auto strong = weak.lock()) action(*strong);
        });
    }
    // For targets that are not shared objects (interface controllers): the target
    // must call removeAllActionsWithTarget(this) before it goes away.
    void registerUndo(const void* target, Block action) { registerAction(target, std::move(action)); }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return level_; }
    // Closes the group opened by the first registration of this turn.
    void closeAutomaticGroup();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    void setActionName(std::string name);
    std::string undoActionName() const;
    std::string redoActionName() const;

    // 0 means no limit.
    void setLevelsOfUndo(int levels);
    int levelsOfUndo() const { return levels_; }

    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

private:
    struct Action {
        const void* target;
        Block run;
    };
    struct Group {
        std::vector<Action> actions;
        std::string name;
    };

    void registerAction(const void* target, Block run);
    void openGroup();
    void closeGroup();
    void trim(std::deque<Group>& stack);
    void runGroup(std::deque<Group>& from, bool undoing);
    void postCheckpoint();

    std::deque<Group> undoStack_;  // newest at the back
    std::deque<Group> redoStack_;
    Group open_;
    int level_ = 0;
    bool automaticGroupOpen_ = false;
    bool undoing_ = false;
    bool redoing_ = false;
    int disabled_ = 0;
    int levels_ = 50;
    std::uint64_t turnObserver_ = 0;
};

// The undo manager of the document being edited, or null. Changes of the model
// register their inverse here at the moment they happen; with none, the change
// still happens and nothing is recorded.
UndoManager* currentUndoManager();
// The document controller (or a test) says where the current manager comes from.
void setCurrentUndoManagerProvider(std::function<UndoManager*()> provider);

}  // namespace vx
