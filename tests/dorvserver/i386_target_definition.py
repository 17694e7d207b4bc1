# The registers of dorvserver's i386 block, for a debugger that needs them listed: the
# sixteen general registers in the stub's order, with their DWARF numbers.
def get_target_definition():
    names = ['eax', 'ecx', 'edx', 'ebx', 'esp', 'ebp', 'esi', 'edi',
             'eip', 'eflags', 'cs', 'ss', 'ds', 'es', 'fs', 'gs']
    dwarf = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 41, 42, 43, 40, 44, 45]
    generic = {'eip': 'pc', 'esp': 'sp', 'ebp': 'fp', 'eflags': 'flags'}
    registers = []
    for i, name in enumerate(names):
        reg = {'name': name, 'bitsize': 32, 'offset': 4 * i, 'encoding': 'uint',
               'format': 'hex', 'set': 0, 'gcc': dwarf[i], 'dwarf': dwarf[i]}
        if name in generic:
            reg['generic'] = generic[name]
        registers.append(reg)
    return {'sets': ['General Purpose Registers'], 'registers': registers,
            'host-info': {'triple': 'i386-pc-linux-gnu', 'endian': 'little', 'ptrsize': 4}}


# lldb asks for the definition through this hook; it is the only setting it asks for.
def get_dynamic_setting(target, setting_name):
    return get_target_definition()
