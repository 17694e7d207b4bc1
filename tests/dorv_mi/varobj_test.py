"""Variable objects over the machine interface: the -var- commands on a small C program,
first on its globals without a process, then under ptrace across steps and returns."""

import os
import re
import unittest

from mi_client import Mi, PROMPT

FIXTURES = os.environ.get("IXO_FIXTURE_DIR", "")
PROGRAM = os.path.join(FIXTURES, "varobj_prog")
PIE_PROGRAM = os.path.join(FIXTURES, "varobj_prog_pie")
CLASSES = os.path.join(FIXTURES, "varobj_classes")


class Session(unittest.TestCase):
    interpreter = "mi2"
    program = PROGRAM

    def setUp(self):
        self.mi = Mi(self.program, interpreter=self.interpreter)
        self.assertEqual(self.mi.records()[-1], PROMPT)

    def tearDown(self):
        self.mi.kill()

    def result(self, command):
        """The result record of a command that writes nothing else."""
        lines = self.mi.cmd(command)
        self.assertEqual(lines[-1], PROMPT, lines)
        self.assertEqual(len(lines), 2, lines)
        return lines[0]

    def done(self, command, fields=""):
        self.assertEqual(self.result(command), "^done" + fields)

    def error(self, command, message):
        """An error: its message on the log stream, then the error record."""
        lines = self.mi.cmd(command)
        self.assertEqual(lines[-2:], ['^error,msg="%s"' % message, PROMPT], lines)

    def run_command(self, command):
        """An execution command: "^running" and the prompt, then the stop."""
        self.assertEqual(self.mi.cmd(command), ["^running", PROMPT])
        lines = self.mi.records()
        self.assertTrue(any("*stopped" in l for l in lines), lines)

    def console(self, line):
        lines = self.mi.cmd(line)
        self.assertEqual(lines[-2:], ["^done", PROMPT], lines)


class Globals(Session):
    def test_create_children_and_path_expressions(self):
        self.done("-var-create - * x", ',name="var1",numchild="0",value="5",type="int"')
        self.done("-var-create s * s", ',name="s",numchild="2",value="{...}",type="struct pair"')
        self.done("-var-list-children 1 s",
                  ',numchild="2",children=[child={name="s.a",exp="a",numchild="0",value="1",type="int"},'
                  'child={name="s.b",exp="b",numchild="0",value="2",type="int"}]')
        self.done("-var-create A * a", ',name="A",numchild="3",value="[3]",type="int [3]"')
        self.done("-var-list-children A",
                  ',numchild="3",children=[child={name="A.0",exp="0",numchild="0",type="int"},'
                  'child={name="A.1",exp="1",numchild="0",type="int"},'
                  'child={name="A.2",exp="2",numchild="0",type="int"}]')
        self.done("-var-create P * p", ',name="P",numchild="1",value="%s",type="struct inner *"'
                  % self.value_of("p"))
        self.done("-var-list-children --all-values P",
                  ',numchild="1",children=[child={name="P.x",exp="x",numchild="0",value="7",type="int"}]')
        self.done("-var-create Q * q", ',name="Q",numchild="1",value="%s",type="int *"' % self.value_of("q"))
        self.done("-var-list-children 1 Q",
                  ',numchild="1",children=[child={name="Q.*q",exp="*q",numchild="0",value="5",type="int"}]')
        # The path expression of each child evaluates to the child's value.
        for child, path, value in (("A.0", "(a)[0]", "10"), ("A.2", "(a)[2]", "30"), ("P.x", "(p)->x", "7"),
                                   ("Q.*q", "*(q)", "5"), ("s.b", "(s).b", "2"), ("s", "s", "{...}")):
            self.done("-var-info-path-expression " + child, ',path_expr="%s"' % path)
            created = self.result("-var-create - * " + path)
            self.assertIn(',value="%s"' % value, created)
        # Pointers to void and to a function have no children; nor has an int.
        for name in ("vp", "fp", "x"):
            created = self.result("-var-create - * " + name)
            self.assertIn('numchild="0"', created)
        # A structure member of a structure is written without a value with simple values.
        self.done("-var-create O * o", ',name="O",numchild="2",value="{...}",type="struct outer"')
        self.done("-var-list-children 2 O",
                  ',numchild="2",children=[child={name="O.in",exp="in",numchild="1",type="struct inner"},'
                  'child={name="O.n",exp="n",numchild="0",value="4",type="int"}]')
        self.done("-var-list-children --simple-values O.in",
                  ',numchild="1",children=[child={name="O.in.x",exp="x",numchild="0",value="3",type="int"}]')
        self.done("-var-info-path-expression O.in.x", ',path_expr="((o).in).x"')
        self.done("-var-create U * u", ',name="U",numchild="2",value="{...}",type="union number"')
        self.done("-var-list-children 1 U",
                  ',numchild="2",children=[child={name="U.i",exp="i",numchild="0",value="65",type="int"},'
                  'child={name="U.c",exp="c",numchild="0",value="65 \'A\'",type="char"}]')
        # A pointer to a structure that cannot be read still has the fields, without values.
        self.done('-var-create N * "(struct outer *) 0"', ',name="N",numchild="2",value="0x0",type="struct outer *"')
        self.done("-var-list-children 1 N", ',numchild="2",children=[child={name="N.in",exp="in",numchild="1",'
                  'value="{...}",type="struct inner"},child={name="N.n",exp="n",numchild="0",value="",type="int"}]')
        self.done("-var-info-path-expression N.n", ',path_expr="((struct outer *) 0)->n"')
        self.done("-var-info-num-children O", ',numchild="2"')
        self.done("-var-info-type O.in", ',type="struct inner"')
        self.done("-var-info-expression O.in", ',lang="C",exp="in"')
        self.done("-var-evaluate-expression O.n", ',value="4"')
        self.done("-var-show-attributes O", ',attr="noneditable"')
        self.done("-var-show-attributes O.n", ',attr="editable"')
        self.done("-var-show-attributes A", ',attr="noneditable"')
        self.done("-var-show-format O", ',format="natural"')

    def test_members_without_names(self):
        # Each is named by its kind, a second of the same kind numbered, so that the
        # object names of siblings differ; its path is the object holding it.
        self.done("-var-create AN * an", ',name="AN",numchild="4",value="{...}",type="struct anon"')
        self.done("-var-list-children 1 AN",
                  ',numchild="4",children=[child={name="AN.k",exp="k",numchild="0",value="1",type="int"},'
                  'child={name="AN.<anonymous union>",exp="<anonymous union>",numchild="2",value="{...}",'
                  'type="union {...}"},'
                  'child={name="AN.<anonymous struct>",exp="<anonymous struct>",numchild="1",value="{...}",'
                  'type="struct {...}"},'
                  'child={name="AN.<anonymous union 2>",exp="<anonymous union 2>",numchild="1",value="{...}",'
                  'type="union {...}"}]')
        self.done('-var-list-children 1 "AN.<anonymous union 2>"',
                  ',numchild="1",children=[child={name="AN.<anonymous union 2>.u2",exp="u2",numchild="0",'
                  'value="4",type="int"}]')
        self.result("-var-create ANP * anp")
        self.result("-var-list-children ANP")
        self.result('-var-list-children "ANP.<anonymous struct>"')
        self.result('-var-list-children "AN.<anonymous union>"')
        for child, path, value in (("AN.<anonymous union>", "(an)", "{...}"),
                                   ("AN.<anonymous union>.ui", "((an)).ui", "2"),
                                   ("ANP.<anonymous struct>", "(*(anp))", "{...}"),
                                   ("ANP.<anonymous struct>.sx", "((*(anp))).sx", "3")):
            self.done('-var-info-path-expression "%s"' % child, ',path_expr="%s"' % path)
            self.assertIn('value="%s"' % value, self.result('-var-create - * "%s"' % path))

    def value_of(self, name):
        created = self.result("-var-create - * " + name)
        start = created.index('value="') + len('value="')
        return created[start:created.index('"', start)]

    def test_usage_and_errors(self):
        self.done("-var-create vx * neg", ',name="vx",numchild="0",value="-5",type="int"')
        self.done("-var-create s * s", ',name="s",numchild="2",value="{...}",type="struct pair"')
        cases = (
            ("-var-create - *", "mi_cmd_var_create: Usage: NAME FRAME EXPRESSION."),
            ("-var-create 1x * x", "mi_cmd_var_create: name of object must begin with a letter"),
            ('-var-create - * "1 +"', "mi_cmd_var_create: unable to create variable object"),
            ("-var-create - * int", "mi_cmd_var_create: unable to create variable object"),
            ("-var-create vx * x", "Duplicate variable object name"),
            ("-var-delete", "mi_cmd_var_delete: Usage: [-c] EXPRESSION."),
            ("-var-delete -c", "mi_cmd_var_delete: Missing required argument after \'-c\': variable object name"),
            ("-var-delete -x", "mi_cmd_var_delete: Illegal variable object name"),
            ("-var-delete -x vx", "mi_cmd_var_delete: Invalid option."),
            ("-var-delete nosuch", "Variable object not found"),
            ("-var-set-format vx", "mi_cmd_var_set_format: Usage: NAME FORMAT."),
            ("-var-set-format vx naturalx", "mi_cmd_var_set_format: Unknown display format: must be: "
             '\\"natural\\", \\"binary\\", \\"decimal\\", \\"hexadecimal\\", or \\"octal\\"'),
            ("-var-set-frozen vx", "-var-set-format: Usage: NAME FROZEN_FLAG."),
            ("-var-set-frozen vx yes", "Invalid flag value"),
            ("-var-show-format", "mi_cmd_var_show_format: Usage: NAME."),
            ("-var-info-num-children", "mi_cmd_var_info_num_children: Usage: NAME."),
            ("-var-list-children", "mi_cmd_var_list_children: Usage: [PRINT_VALUES] NAME"),
            ("-var-list-children 3 s", "Unknown value for PRINT_VALUES\\nMust be: 0 or \\\"--no-values\\\", "
             '1 or \\"--all-values\\", 2 or \\"--simple-values\\"'),
            ("-var-info-type", "mi_cmd_var_info_type: Usage: NAME."),
            ("-var-info-path-expression", "Usage: NAME."),
            ("-var-info-expression", "mi_cmd_var_info_expression: Usage: NAME."),
            ("-var-show-attributes", "mi_cmd_var_show_attributes: Usage: NAME."),
            ("-var-evaluate-expression", "mi_cmd_var_evaluate_expression: Usage: NAME."),
            ("-var-assign vx", "mi_cmd_var_assign: Usage: NAME EXPRESSION."),
            ("-var-assign s 1", "mi_cmd_var_assign: Variable object is not editable"),
            ("-var-assign vx s", "mi_cmd_var_assign: Could not assign expression to variable object"),
            ('-var-assign vx "1 +"', "A syntax error in expression, near `'."),
            ("-var-update", "mi_cmd_var_update: Usage: [PRINT_VALUES] NAME."),
            ("-var-update 1 nosuch", "Variable object not found"),
        )
        for command, message in cases:
            with self.subTest(command=command):
                self.error(command, message)
        lines = self.mi.cmd("-var-create - * int")
        self.assertIn('&"Attempt to use a type name as an expression.\\n"', lines)

    def test_debugging_setting(self):
        lines = self.mi.cmd("show debugvarobj")
        self.assertIn('~"Varobj debugging is 0.\\n"', lines)
        self.console("set debugvarobj 1")
        lines = self.mi.cmd("-var-create v * x")
        self.assertIn('&"Name=\\"v\\", Frame=\\"*\\" (0x00000000), Expression=\\"x\\"\\n"', lines)
        lines = self.mi.cmd("-var-delete v")
        self.assertEqual(lines[-3:], ['&"Deleting v\\n"', '^done,ndeleted="1"', PROMPT])

    def test_formats_names_and_deletion(self):
        self.done("-var-create vx * neg", ',name="vx",numchild="0",value="-5",type="int"')
        for word, name, value in (("h", "hexadecimal", "0xfffffffb"), ("b", "binary", "1" * 29 + "011"),
                                  ("dec", "decimal", "-5"), ("o", "octal", "037777777773"),
                                  ('""', "natural", "-5"), ("hexadecimal", "hexadecimal", "0xfffffffb"),
                                  ("n", "natural", "-5")):
            with self.subTest(word=word):
                self.done("-var-set-format vx " + word, ',format="%s",value="%s"' % (name, value))
                self.done("-var-show-format vx", ',format="%s"' % name)
        # Generated names count on; an explicit name that takes the next one stops them.
        self.assertIn('name="var1"', self.result("-var-create - * x"))
        self.assertIn('name="var2"', self.result("-var-create - * x"))
        self.assertIn('name="var3"', self.result("-var-create var3 * x"))
        self.error("-var-create - * x", "Duplicate variable object name")
        self.assertIn('name="var4"', self.result("-var-create - * x"))
        # Deleting the children only, then the whole object.
        self.result("-var-create O * o")
        self.result("-var-list-children O")
        self.result("-var-list-children O.in")
        self.done("-var-delete -c O", ',ndeleted="3"')
        self.error("-var-evaluate-expression O.in", "Variable object not found")
        self.done("-var-list-children O", ',numchild="2",children=[child={name="O.in",exp="in",numchild="1",'
                  'type="struct inner"},child={name="O.n",exp="n",numchild="0",type="int"}]')
        self.done("-var-delete O", ',ndeleted="3"')
        self.error("-var-show-format O", "Variable object not found")
        self.done("-var-delete vx", ',ndeleted="1"')
        self.done("-var-update 1 var1", ',changelist=[]')

    def test_assignment_changes_memory(self):
        self.console("break main")
        self.run_command("-exec-run")
        self.done("-var-create vx * x", ',name="vx",numchild="0",value="5",type="int"')
        self.done("-var-assign vx 333", ',value="333"')
        self.assertIn('value="333"', self.result("-var-create - * x"))
        self.done("-var-update 1 *", ',changelist=[{name="vx",value="333",in_scope="true",type_changed="false"}]')
        self.done("-var-update 1 *", ',changelist=[]')
        # Assigning the value it holds reports nothing, unless an assignment since the last
        # update changed it: 333, then 1, then 1 again, then 1 after 1.
        self.done("-var-assign vx 333", ',value="333"')
        self.done("-var-update 1 vx", ',changelist=[]')
        self.done("-var-assign vx 1", ',value="1"')
        self.done("-var-assign vx 1", ',value="1"')
        self.done("-var-update vx", ',changelist=[{name="vx",in_scope="true",type_changed="false"}]')
        # The input radix is ten while assigning; a child of an array is assigned in place.
        self.result("-var-create A * a")
        self.result("-var-list-children A")
        self.console("set input-radix 16")
        self.done("-var-assign A.1 10", ',value="10"')
        self.assertIn('value="10"', self.result("-var-create - * a[1]"))
        self.done("-var-update 1 A", ',changelist=[{name="A.1",value="10",in_scope="true",type_changed="false"}]')
        self.done("-var-show-attributes A.1", ',attr="editable"')


class Version1(Session):
    interpreter = "mi1"

    def test_children_and_changes_as_tuples(self):
        self.console("break main")
        self.run_command("-exec-run")
        self.done("-var-create s * s", ',name="s",numchild="2",value="{...}",type="struct pair"')
        self.done("-var-list-children 1 s",
                  ',numchild="2",children={child={name="s.a",exp="a",numchild="0",value="1",type="int"},'
                  'child={name="s.b",exp="b",numchild="0",value="2",type="int"}}')
        self.done("-var-assign s.a 8", ',value="8"')
        self.done("-var-assign s.b 9", ',value="9"')
        self.done("-var-update 1 s", ',changelist={name="s.a",value="8",in_scope="true",type_changed="false",'
                  'name="s.b",value="9",in_scope="true",type_changed="false"}')


class Running(Session):
    def test_updates_after_steps_scope_and_floating_roots(self):
        self.console("break shadow")
        self.run_command("-exec-run")
        self.done("-var-create X * x", ',name="X",numchild="0",value="6",type="int"')
        # The local is not yet set: whatever the stack held.
        self.assertRegex(self.result("-var-create local * item"),
                         r'^\^done,name="local",numchild="0",value="-?\d+ .*",type="char"$')
        self.assertRegex(self.result("-var-create fl @ item"),
                         r'^\^done,name="fl",numchild="0",value="-?\d+ .*",type="char"$')
        self.done("-var-create S * s", ',name="S",numchild="2",value="{...}",type="struct pair"')
        self.run_command("-exec-next")
        # Newest root first: the changed objects only.
        self.done("-var-update 1 *", ',changelist=[{name="fl",value="107 \'k\'",in_scope="true",'
                  'type_changed="false"},{name="local",value="107 \'k\'",in_scope="true",type_changed="false"}]')
        self.run_command("-exec-finish")
        self.done("-var-update 1 *", ',changelist=[{name="fl",in_scope="true",new_type="int",new_num_children="0"},'
                  '{name="local",in_scope="false"}]')
        self.done("-var-info-type fl", ',type="int"')
        self.run_command("-exec-next")
        self.run_command("-exec-next")
        self.done("-var-update 1 *", ',changelist=[{name="fl",value="110",in_scope="true",type_changed="false"},'
                  '{name="local",in_scope="false"},{name="X",value="3",in_scope="true",type_changed="false"}]')
        self.done("-var-update local", ',changelist=[{name="local",in_scope="false"}]')
        # A frame given by its base address binds the object to that frame.
        self.done("-var-update 1 S", ',changelist=[]')

    def test_children_leave_scope_with_their_root(self):
        self.console("break shadow")
        self.run_command("-exec-run")
        self.result("-var-create H * here")
        self.result("-var-create P * &here")
        self.result("-var-list-children H")
        self.result("-var-list-children P")
        self.done("-var-show-attributes H.a", ',attr="editable"')
        self.done("-var-update 1 P.a", ',changelist=[]')
        self.run_command("-exec-finish")
        # The frame has returned: the children are out of scope as their roots are, and
        # nothing is stored where the frame was.
        for child in ("H.a", "P.a"):
            with self.subTest(child=child):
                self.done("-var-update 1 " + child, ',changelist=[{name="%s",in_scope="false"}]' % child)
                self.done("-var-show-attributes " + child, ',attr="noneditable"')
                self.error("-var-assign %s 3" % child, "mi_cmd_var_assign: Variable object is not editable")
        self.done("-var-update 1 *", ',changelist=[{name="P",in_scope="false"},{name="H",in_scope="false"}]')

    def test_roots_bound_to_a_frame_by_its_base_address(self):
        self.console("break depth")
        self.run_command("-exec-run")
        self.run_command("-exec-continue")
        self.run_command("-exec-continue")
        # depth(0) called from depth(1) called from depth(2): the caller's frame base.
        self.console("up")
        lines = self.mi.cmd("print/x $ebp")
        base = re.search(r'= (0x[0-9a-f]+)', "".join(lines)).group(1)
        self.console("down")
        self.done("-var-create outer %s n" % base, ',name="outer",numchild="0",value="1",type="int"')
        self.done("-var-create inner * n", ',name="inner",numchild="0",value="0",type="int"')
        # No frame at that address: the expression is read as without a frame, in the
        # selected frame's scope, and the object is bound to no frame.
        self.done("-var-create none 0x10 n", ',name="none",numchild="0",value="0",type="int"')
        self.done("-var-create - %s x" % base, ',name="var1",numchild="0",value="6",type="int"')
        self.run_command("-exec-finish")
        self.done("-var-update 1 *", ',changelist=[{name="none",in_scope="false"},{name="inner",in_scope="false"}]')
        self.done("-var-evaluate-expression outer", ',value="1"')

    def test_frozen_subtrees(self):
        self.console("break depth")
        self.run_command("-exec-run")
        self.done("-var-create O * o", ',name="O",numchild="2",value="{...}",type="struct outer"')
        self.result("-var-list-children O")
        self.result("-var-list-children O.in")
        self.done("-var-set-frozen O.in 1")
        self.assertIn('frozen="1"', self.result("-var-list-children 1 O"))
        self.done("-var-create X * o.in.x", ',name="X",numchild="0",value="3",type="int"')
        self.done("-var-assign X 99", ',value="99"')
        self.done("-var-create N * o.n", ',name="N",numchild="0",value="4",type="int"')
        self.done("-var-assign N 98", ',value="98"')
        self.done("-var-update 1 *", ',changelist=[{name="N",value="98",in_scope="true",type_changed="false"},'
                  '{name="X",value="99",in_scope="true",type_changed="false"},'
                  '{name="O.n",value="98",in_scope="true",type_changed="false"}]')
        self.done("-var-update 1 O.in", ',changelist=[{name="O.in.x",value="99",in_scope="true",type_changed="false"}]')
        # A frozen root is left out of "*" and updated when named.
        self.done("-var-set-frozen X 1")
        self.done("-var-assign N 4", ',value="4"')
        self.done("-var-create Y * o.in.x", ',name="Y",numchild="0",value="99",type="int"')
        self.done("-var-assign Y 5", ',value="5"')
        self.done("-var-update 1 *", ',changelist=[{name="Y",value="5",in_scope="true",type_changed="false"},'
                  '{name="N",value="4",in_scope="true",type_changed="false"},'
                  '{name="O.n",value="4",in_scope="true",type_changed="false"}]')
        self.done("-var-update 1 X", ',changelist=[{name="X",value="5",in_scope="true",type_changed="false"}]')
        self.done("-var-set-frozen X 0")
        self.done("-var-update 1 *", ',changelist=[]')
        # Children made under a frozen root are left unread until assigned or updated.
        self.done("-var-create F * s", ',name="F",numchild="2",value="{...}",type="struct pair"')
        self.done("-var-set-frozen F 1")
        self.done("-var-list-children 1 F", ',numchild="2",children=[child={name="F.a",exp="a",numchild="0",'
                  'value="",type="int"},child={name="F.b",exp="b",numchild="0",value="",type="int"}]')
        self.done("-var-assign F.a 11", ',value="11"')
        self.done("-var-update 1 *", ',changelist=[]')
        self.done("-var-update 1 F", ',changelist=[{name="F.a",value="11",in_scope="true",type_changed="false"},'
                  '{name="F.b",value="2",in_scope="true",type_changed="false"}]')

    def test_symbol_reload_invalidates_scoped_roots(self):
        self.console("break shadow")
        self.run_command("-exec-run")
        self.done("-var-create X * x", ',name="X",numchild="0",value="6",type="int"')
        self.done("-var-create local * v", ',name="local",numchild="0",value="1",type="int"')
        self.done("-var-create H * here", ',name="H",numchild="2",value="{...}",type="struct pair"')
        self.done("-var-create L * here", ',name="L",numchild="2",value="{...}",type="struct pair"')
        self.result("-var-list-children L")
        self.console("file " + self.program)
        self.done("-var-update 1 *", ',changelist=[{name="L",in_scope="invalid"},{name="H",in_scope="invalid"},'
                  '{name="local",in_scope="invalid"}]')
        self.done("-var-info-type local", ',type=""')
        self.done("-var-evaluate-expression local", ',value=""')
        # The trees of invalid roots make no more children and keep those they had, without
        # types or values: the old symbols are gone.
        self.done("-var-list-children 2 H", ',numchild="0"')
        self.done("-var-list-children 2 L", ',numchild="2",children=[child={name="L.a",exp="a",numchild="0",'
                  'value=""},child={name="L.b",exp="b",numchild="0",value=""}]')
        self.done("-var-info-path-expression L.b", ',path_expr=""')
        self.done("-var-set-format L.a h", ',format="hexadecimal",value=""')
        self.done("-var-show-attributes L.a", ',attr="noneditable"')
        self.done("-var-update L.a", ',changelist=[{name="L.a",in_scope="invalid"}]')
        self.done("-var-delete L", ',ndeleted="3"')
        self.done("-var-info-type X", ',type="int"')
        # A position-independent program's symbols read again by "file" lose the load
        # offset while it runs, so the re-created global reads the unmoved address there.
        if self.program != PIE_PROGRAM:
            self.done("-var-evaluate-expression X", ',value="6"')


class Classes(Session):
    program = CLASSES

    def test_bases_and_access_groups(self):
        self.console("break main")
        self.run_command("-exec-run")
        self.done("-var-create D * d", ',name="D",numchild="3",value="{...}",type="Derived"')
        self.done("-var-list-children 1 D",
                  ',numchild="3",children=[child={name="D.Base",exp="Base",numchild="1",value="{...}",type="Base"},'
                  'child={name="D.public",exp="public",numchild="2",value=""},'
                  'child={name="D.private",exp="private",numchild="1",value=""}]')
        self.done("-var-list-children 1 D.public",
                  ',numchild="2",children=[child={name="D.public.first",exp="first",numchild="0",value="1",type="int"},'
                  'child={name="D.public.second",exp="second",numchild="0",value="2",type="int"}]')
        self.done("-var-list-children 1 D.private",
                  ',numchild="1",children=[child={name="D.private.hidden",exp="hidden",numchild="0",value="3",'
                  'type="int"}]')
        self.done("-var-list-children 1 D.Base",
                  ',numchild="1",children=[child={name="D.Base.public",exp="public",numchild="1",value=""}]')
        self.done("-var-list-children 1 D.Base.public",
                  ',numchild="1",children=[child={name="D.Base.public.base_field",exp="base_field",numchild="0",'
                  'value="9",type="int"}]')
        self.done("-var-show-attributes D.public", ',attr="noneditable"')
        self.done("-var-info-type D.public", ',type=""')
        self.done("-var-info-path-expression D.public", ',path_expr=""')
        self.done("-var-info-expression D", ',lang="C++",exp="d"')
        # Through a pointer: the base is cast as a pointer, the members reached with "->".
        self.result("-var-create P * dp")
        self.result("-var-list-children P")
        self.result("-var-list-children P.private")
        for child, path, value in (("D.Base", "((Base) d)", "{...}"), ("D.public.first", "((d).first)", "1"),
                                   ("P.Base", "(*(Base*) dp)", "{...}"), ("P.private.hidden", "((dp)->hidden)", "3")):
            self.done("-var-info-path-expression " + child, ',path_expr="%s"' % path)
            self.assertIn('value="%s"' % value, self.result('-var-create - * "%s"' % path))
        # The class's own virtual-table pointer is no member; protected members have a group.
        self.done("-var-create S * shape", ',name="S",numchild="1",value="{...}",type="Shape"')
        self.done("-var-list-children 1 S", ',numchild="1",children=[child={name="S.protected",exp="protected",'
                  'numchild="1",value=""}]')
        self.done("-var-list-children 1 S.protected", ',numchild="1",children=[child={name="S.protected.side",'
                  'exp="side",numchild="0",value="4",type="int"}]')
        # A reference shows what it refers to and is assigned through.
        self.done("-var-create R * ref", ',name="R",numchild="0",value="12",type="int &"')
        self.done("-var-assign R 13", ',value="13"')
        self.assertIn('value="13"', self.result("-var-create - * number"))
        # A member without a name is named by its kind; its path is the class object.
        self.done("-var-create H * holder", ',name="H",numchild="1",value="{...}",type="Holder"')
        self.result("-var-list-children H")
        self.done("-var-list-children 1 H.public",
                  ',numchild="2",children=[child={name="H.public.<anonymous union>",exp="<anonymous union>",'
                  'numchild="1",value="{...}",type="union {...}"},'
                  'child={name="H.public.after",exp="after",numchild="0",value="5",type="int"}]')
        self.result('-var-list-children "H.public.<anonymous union>"')
        self.done('-var-list-children 1 "H.public.<anonymous union>.public"',
                  ',numchild="2",children=[child={name="H.public.<anonymous union>.public.whole",exp="whole",'
                  'numchild="0",value="6",type="int"},child={name="H.public.<anonymous union>.public.half",'
                  'exp="half",numchild="0",value="6",type="short"}]')
        self.done('-var-info-path-expression "H.public.<anonymous union>.public.whole"',
                  ',path_expr="(((holder)).whole)"')
        self.assertIn('value="6"', self.result('-var-create - * "(((holder)).whole)"'))
        self.done("-var-assign D.public.second 7", ',value="7"')
        self.done("-var-update 1 D", ',changelist=[{name="D.public.second",value="7",in_scope="true",'
                  'type_changed="false"}]')


class GlobalsPie(Globals):
    program = PIE_PROGRAM


class RunningPie(Running):
    program = PIE_PROGRAM


if __name__ == "__main__":
    unittest.main()
