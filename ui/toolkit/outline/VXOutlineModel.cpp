/*
 * Copies the data source's tree into Nodes at reload() and answers Qt from that copy; between
 * reloads the source is asked again for row heights alone. Each valid index carries the address of
 * its Node, so an index must not be used after the next reload, which frees the old tree. Callers
 * that need to keep a row keep its item pointer and look it up again.
 */
#include "ui/toolkit/outline/VXOutlineModel.h"

#include "ui/toolkit/outline/VXOutlineDataSource.h"

#include <QSize>

#include <cmath>

namespace vx::ui {

// Nodes are held by unique_ptr, so their addresses, used by parent and by the indexes, stay put
// while a children vector grows.
struct VXOutlineModel::Node {
    const void* item = nullptr;
    Node* parent = nullptr;
    int row = 0;
    double height = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {
// A data source that hands back an ancestor as its own child must not hang the reload.
constexpr int kMaxDepth = 64;
}  // namespace

VXOutlineModel::VXOutlineModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}
VXOutlineModel::~VXOutlineModel() = default;

void VXOutlineModel::fill(Node& node, int depth) {
    // The root is depth 0 and depth 64 is still filled, so a cycle ends after 65 levels of rows.
    if (!source_ || depth > kMaxDepth) return;
    const int n = source_->numberOfChildrenOfItem(node.item);
    // A negative count would turn into a huge size in reserve(); as 0 it gives a node without
    // children.
    node.children.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        auto child = std::make_unique<Node>();
        child->item = source_->childOfItem(i, node.item);
        child->parent = &node;
        child->row = i;
        child->height = source_->heightOfRowByItem(child->item);
        if (source_->isItemExpandable(child->item)) fill(*child, depth + 1);
        node.children.push_back(std::move(child));
    }
}

void VXOutlineModel::reload() {
    // The old nodes are freed inside the reset, which tells views to drop the indexes pointing at
    // them.
    beginResetModel();
    root_ = std::make_unique<Node>();
    fill(*root_, 0);
    endResetModel();
}

VXOutlineModel::Node* VXOutlineModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex VXOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(p->children.size())) return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex VXOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    Node* p = nodeOf(child)->parent;
    // Rows at the top report no parent, since the root is not a row itself.
    if (!p || p == root_.get()) return {};
    return createIndex(p->row, 0, p);
}

int VXOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return int(nodeOf(parent)->children.size());
}

QVariant VXOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::SizeHintRole) return {};
    // The height is rounded for Qt, 23.5 to 24, while heightOfIndex() returns it unrounded.
    return QSize(0, int(std::lround(nodeOf(index)->height)));
}

QModelIndex VXOutlineModel::indexOfItem(const void* item) const {
    if (!item) return {};
    // Searches the whole tree by pointer, without touching the item itself. An item that occurs
    // twice yields the first one met.
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (auto& c : n->children) {
            if (c->item == item) return createIndex(c->row, 0, c.get());
            stack.push_back(c.get());
        }
    }
    return {};
}

const void* VXOutlineModel::itemAtIndex(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->item : nullptr;
}

double VXOutlineModel::heightOfIndex(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->height : 0;
}

void VXOutlineModel::noteHeightOfItemsChanged(const std::vector<const void*>& items) {
    if (!source_) return;
    for (const void* item : items) {
        const QModelIndex i = indexOfItem(item);
        // Items not in the present snapshot are skipped.
        if (!i.isValid()) continue;
        nodeOf(i)->height = source_->heightOfRowByItem(item);
        emit dataChanged(i, i, {Qt::SizeHintRole});
    }
}

}  // namespace vx::ui
