// The bookmark tree: folders nest lists of their own, and the whole tree is one
// host block, released with one freeMemory.
#include <cstddef>
#include <vector>

#include "host_memory.h"
#include "host_ops.h"
#include "world.h"

namespace sim::ops {

namespace {

struct Node {
    Bookmark entry;
    std::vector<Node> children;
};

// The entries in the folder at path, folders with what they hold, in the order made.
std::vector<Node> nodes_in(const std::vector<Bookmark>& all, const std::string& path, int depth) {
    std::vector<Node> nodes;
    if (depth > 64) return nodes;  // folder paths are finite, but stay bounded anyway
    for (const Bookmark& b : all) {
        if (b.folder != path) continue;
        Node n{b, {}};
        if (b.is_folder) n.children = nodes_in(all, path.empty() ? b.name : path + "/" + b.name, depth + 1);
        nodes.push_back(std::move(n));
    }
    return nodes;
}

// Hands out aligned pieces of one block; without a block it only counts.
struct Bump {
    char* base = nullptr;
    std::size_t used = 0;
    void* take(std::size_t size, std::size_t align) {
        used = (used + align - 1) / align * align;
        void* at = base ? base + used : nullptr;
        used += size;
        return at;
    }
    char* text(const std::string& s) {
        auto* at = static_cast<char*>(take(s.size() + 1, 1));
        if (at) std::memcpy(at, s.c_str(), s.size() + 1);
        return at;
    }
};

PluginBookmarkList* lay_out(const std::vector<Node>& nodes, Bump& bump, std::string* shown) {
    const std::size_t slots = nodes.empty() ? 1 : nodes.size();
    auto* list = static_cast<PluginBookmarkList*>(
        bump.take(offsetof(PluginBookmarkList, items) + slots * sizeof(PluginBookmarkItem),
                  alignof(PluginBookmarkList)));
    if (list) list->itemcount = static_cast<int>(nodes.size());
    if (shown) *shown += "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Bookmark& b = nodes[i].entry;
        PluginBookmarkItem* item = list ? list->items + i : nullptr;
        char* name = bump.text(b.name);
        if (shown) *shown += std::string(i ? ", " : "") + "{" + quote(b.name.c_str()) + ", ";
        if (b.is_folder) {
            if (shown) *shown += "folder ";
            PluginBookmarkList* folder = lay_out(nodes[i].children, bump, shown);
            if (item) item->folder = folder;
        } else {
            char* uuid = bump.text(b.uuid);
            if (shown) *shown += quote(b.uuid.c_str());
            if (item) item->uuid = uuid;
        }
        if (item) {
            item->name = name;
            item->isFolder = b.is_folder ? 1 : 0;
        }
        if (shown) *shown += "}";
    }
    if (shown) *shown += "]";
    return list;
}

}  // namespace

unsigned int getBookmarkList(PluginBookmarkList** list) {
    HostCall call("getBookmarkList");
    SIM_RETURN_IF_INJECTED(call);
    if (!list) return call.fail(ERROR_parameter_invalid);
    std::vector<Node> tree;
    {
        WorldLock lock(world().mutex);
        tree = nodes_in(world().bookmarks, "", 0);
    }
    Bump sizing;
    lay_out(tree, sizing, nullptr);
    Bump filling;
    filling.base = static_cast<char*>(host_alloc(sizing.used));
    std::string shown;
    *list = lay_out(tree, filling, &shown);
    return call.ok(Raw{shown});
}

}  // namespace sim::ops
