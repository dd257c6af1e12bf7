#pragma once

// The history of the user's edits: each step can be undone and performed again, several steps
// can be combined into one with a group, and observers hear of every change of the history.
// User-interface thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class UndoManager
{
public:
    class Action
    {
    public:
        virtual ~Action() = default;
        virtual void perform() = 0;  // redo; the edit itself was applied before it was recorded
        virtual void undo() = 0;

        std::function<void()> afterUndo;  // run after the step was undone, when set
    };

    class LambdaAction : public Action
    {
    public:
        LambdaAction(std::function<void()> performFn, std::function<void()> undoFn)
            : performFn(std::move(performFn)), undoFn(std::move(undoFn))
        {}
        void perform() override { performFn(); }
        void undo() override { undoFn(); }

    private:
        std::function<void()> performFn;
        std::function<void()> undoFn;
    };

    // Children perform first to last and undo last to first.
    class GroupAction : public Action
    {
    public:
        void perform() override;
        void undo() override;
        void add(std::unique_ptr<Action> action) { children.push_back(std::move(action)); }
        bool empty() const { return children.empty(); }

    private:
        std::vector<std::unique_ptr<Action>> children;
    };

    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void undoStateChanged() = 0;
    };

    // Produces the afterUndo function of steps recorded without their own.
    using UndoHook = std::function<std::function<void()>()>;

    // Marks the manager busy for its own lifetime (also when the scope is left by an exception):
    // a step performed once by hand records none of the edits it makes.
    class BusyScope
    {
    public:
        explicit BusyScope(UndoManager& manager) : flag(manager.busy), previous(manager.busy) { flag = true; }
        ~BusyScope() { flag = previous; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        bool& flag;
        bool previous;
    };

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Records a step; ignored while an undo or redo runs, so undoing never grows the history.
    void addAction(std::unique_ptr<Action> action);
    void addLambdaAction(std::function<void()> performFn, std::function<void()> undoFn);
    // Performs the step once while busy (nothing it does records a step of its own), then records it.
    void performAndAdd(std::unique_ptr<Action> action);

    // std::logic_error when a group is already open (the open group stays as it is).
    void beginUndoGroup();
    // Records the group as one step (an empty group leaves no trace); std::logic_error without
    // an open group.
    void endUndoGroup();

    void undo();
    void redo();
    // The last recorded step while no step waits to be redone and no group is open, else null.
    Action* lastStep() const;
    // Forgets the last recorded step without undoing it (nothing without one, see lastStep).
    void dropLastStep();
    // Forgets every recorded step and tells the observers (an open group stays open).
    void clear();
    bool canUndo() const { return top > 0; }
    bool canRedo() const { return top < actions.size(); }
    size_t size() const { return actions.size(); }
    size_t position() const { return top; }
    bool isBusy() const { return busy; }
    bool hasOpenGroup() const { return openGroup != nullptr; }

    void setUndoHook(UndoHook hook) { undoHook = std::move(hook); }
    void addObserver(Observer* observer) { observers.push_back(observer); }
    void removeObserver(Observer* observer);

private:
    void notifyObservers();

    std::vector<std::unique_ptr<Action>> actions;
    std::unique_ptr<GroupAction> openGroup;
    UndoHook undoHook;
    std::vector<Observer*> observers;
    size_t top = 0;
    bool busy = false;
};
