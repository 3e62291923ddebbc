"""A small TextMate grammar tokenizer: enough of what editors do to check a grammar.

It knows match rules (with captures), begin/end rules (with beginCaptures, endCaptures and
inner patterns), plain pattern lists, and includes of #repository entries and $self. The
regular expressions are read by Python's re module, so a grammar that passes here keeps to
what Oniguruma and re read alike. Each line is tokenized with the rules still open from the
line before, as editors do; at a position the earliest match wins, the first listed on a tie,
an open rule's end pattern before its inner patterns.
"""
import json
import re


class Grammar:
    def __init__(self, path: str):
        with open(path, encoding="utf-8") as f:
            self.data = json.load(f)
        self.scope = self.data["scopeName"]
        self._compiled = {}

    def _regex(self, text: str) -> re.Pattern:
        if text not in self._compiled:
            self._compiled[text] = re.compile(text)
        return self._compiled[text]

    def _flatten(self, patterns: list, seen=()) -> list:
        """The match and begin rules of a pattern list, includes resolved, in order."""
        rules = []
        for p in patterns:
            if "include" in p:
                ref = p["include"]
                if ref in seen:
                    continue
                if ref == "$self":
                    target = self.data["patterns"]
                elif ref.startswith("#"):
                    target = [self.data["repository"][ref[1:]]]
                else:
                    raise ValueError(f"include of another grammar: {ref}")
                rules += self._flatten(target, seen + (ref,))
            elif "match" in p or "begin" in p:
                rules.append(p)
            elif "patterns" in p:
                rules += self._flatten(p["patterns"], seen)
        return rules

    def tokenize(self, lines: list) -> list:
        """For each line, for each character, the list of scopes it lies in, outermost first."""
        stack = []  # open begin/end rules: (rule, the scopes inside it)
        result = []
        for line in lines:
            scopes = [None] * len(line)
            pos = 0
            # Each turn either moves on (no rule may match nothing but an end) or closes a rule.
            while pos <= len(line):
                outer = stack[-1][1] if stack else [self.scope]
                candidates = [("end", stack[-1][0])] if stack else []
                inner = stack[-1][0].get("patterns", []) if stack else self.data["patterns"]
                candidates += [("rule", r) for r in self._flatten(inner)]
                best = None
                for kind, rule in candidates:
                    text = rule["end"] if kind == "end" else rule.get("match", rule.get("begin"))
                    m = self._regex(text).search(line, pos)
                    if m and (best is None or m.start() < best[2].start()):
                        best = (kind, rule, m)
                if best is None:
                    break
                kind, rule, m = best
                for i in range(pos, m.start()):
                    scopes[i] = list(outer)
                if kind == "end":
                    self._paint(scopes, m, outer, rule.get("endCaptures", rule.get("captures", {})))
                    stack.pop()
                else:
                    if m.end() == m.start():
                        raise ValueError(f"a rule matches the empty text at {pos}: {rule}")
                    inside = outer + rule.get("name", "").split()
                    if "match" in rule:
                        self._paint(scopes, m, inside, rule.get("captures", {}))
                    else:
                        self._paint(scopes, m, inside, rule.get("beginCaptures", rule.get("captures", {})))
                        stack.append((rule, inside))
                pos = m.end()
            outer = stack[-1][1] if stack else [self.scope]
            for i in range(len(line)):
                if scopes[i] is None:
                    scopes[i] = list(outer)
            result.append(scopes)
        return result

    @staticmethod
    def _paint(scopes, m, base, captures):
        for i in range(m.start(), m.end()):
            scopes[i] = list(base)
        for group, capture in sorted(captures.items(), key=lambda kv: int(kv[0])):
            g = int(group)
            if m.start(g) < 0:
                continue
            for i in range(m.start(g), m.end(g)):
                scopes[i] = list(base) + capture["name"].split()
