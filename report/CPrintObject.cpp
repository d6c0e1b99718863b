#include "report/CPrintObject.h"

namespace torvo {

void DeleteChain(CPrintObject* head)
{
    while (head) {
        CPrintObject* next = head->Next();
        delete head;
        head = next;
    }
}

} // namespace torvo
