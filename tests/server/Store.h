// The test server's objects of one kind, kept in the order they were made.

#pragma once

#include "tests/server/KeyServer.h"
#include "tests/server/Xml.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::test::keyserver {

/// Objects with a `uuid`, in the order added, which is the stable order of every search.
template <class T>
class Store {
public:
    /// Keeps the object and lends it for the store's life.
    T& add(T object)
    {
        objects_.push_back(std::make_unique<T>(std::move(object)));
        return *objects_.back();
    }

    /// The object of that UUID, or null.
    T* find(const std::string& uuid) const
    {
        for (const auto& object : objects_) {
            if (object->uuid == uuid)
                return object.get();
        }
        return nullptr;
    }

    /// The object of that UUID; throws `xml::Fault` with kKeyServerFault_NotFound.
    T& at(const std::string& uuid) const
    {
        if (T* object = find(uuid))
            return *object;
        throw xml::Fault(kKeyServerFault_NotFound, "No object " + uuid);
    }

    /// Removes the object of that UUID; throws `xml::Fault` with kKeyServerFault_NotFound when
    /// there is none.
    void remove(const std::string& uuid)
    {
        if (!std::erase_if(objects_, [&](const auto& object) { return object->uuid == uuid; }))
            throw xml::Fault(kKeyServerFault_NotFound, "No object " + uuid);
    }

    const std::vector<std::unique_ptr<T>>& all() const { return objects_; }

private:
    std::vector<std::unique_ptr<T>> objects_;
};

/// Writes a child `element` whose children are those that `object.write` gives.
template <class T>
void writeRecord(xml::Writer& writer, std::string_view element, const T& object)
{
    writer.record(element, [&](xml::Writer& record) { object.write(record); });
}

} // namespace VYR::test::keyserver
