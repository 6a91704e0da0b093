#pragma once
// The work tree of one medium that the HTML and Excel exports walk: the
// root stands for the medium and its root directory, every other node for a
// directory. The root's children keep the medium's directory chain order;
// the children of every deeper node are sorted by name, as the views' tree
// loader keeps them.
//
// IWorkTreeLoader is the seam for the views' loader: the export ships a
// store-backed one (StoreWorkTreeLoader); the program may plug another.

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

class classData;

namespace zz::exp
{

struct WorkNode {
    QString text; // root: the medium's name; else the directory's name
    int32_t tag = 0; // directory id (root: the medium's root directory)
    std::vector<int32_t> children; // indexes into WorkTree::nodes
};

struct WorkTree {
    std::vector<WorkNode> nodes; // nodes[0] is the root; empty when not loaded
    const WorkNode &root() const { return nodes.front(); }
};

class IWorkTreeLoader
{
public:
    virtual ~IWorkTreeLoader() = default;
    // Loads the directories of the medium with that id, read through data.
    // Called once per medium; progressNext is advanced by one per directory.
    virtual WorkTree load(classData &data, int32_t cdId) = 0;
};

class StoreWorkTreeLoader : public IWorkTreeLoader
{
public:
    WorkTree load(classData &data, int32_t cdId) override;
};

// The loader the exports use; nullptr restores the store-backed one.
void setWorkTreeLoader(IWorkTreeLoader *loader);
IWorkTreeLoader &workTreeLoader();

} // namespace zz::exp
