#include "report/CPrintObject.h"

namespace torvo
{

void DeleteChain(CPrintObject* head)
{
    while (head) {
        CPrintObject* next = head->Next();
        delete head;
        head = next;
    }
}

void AppendToChain(CPrintObject*& head, CPrintObject*& tail, CPrintObject* object)
{
    if (tail)
        tail->SetNext(object);
    else
        head = object;
    tail = object;
}

} // namespace torvo
