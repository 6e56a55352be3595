#pragma once
// The item model behind VXOutlineView: a snapshot of the data source's tree,
// taken at every reload, with each row's height cached (Qt::SizeHintRole).

#include <QAbstractItemModel>

#include <memory>
#include <vector>

namespace vx::ui {

class VXOutlineDataSource;

class VXOutlineModel final : public QAbstractItemModel {
public:
    explicit VXOutlineModel(QObject* parent = nullptr);
    ~VXOutlineModel() override;

    void setDataSource(VXOutlineDataSource* source) { source_ = source; }
    VXOutlineDataSource* dataSource() const { return source_; }
    void reload();
    // Asks the data source again for the heights of these items' rows.
    void noteHeightOfItemsChanged(const std::vector<const void*>& items);

    QModelIndex indexOfItem(const void* item) const;
    const void* itemAtIndex(const QModelIndex& index) const;
    double heightOfIndex(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    void fill(Node& node, int depth);

    VXOutlineDataSource* source_ = nullptr;
    std::unique_ptr<Node> root_;
};

}  // namespace vx::ui
